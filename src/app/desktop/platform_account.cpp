/*
 * Passes the sign-in's calls on, so that its callers need only the forward declarations in the
 * header.
 */
#include "app/desktop/platform_account.h"

#include "alimama/alimama.h"

namespace ravonde {

bool PlatformLogin(TAlimamaUser& user, int kind) {
  return user.Login(kind);
}

bool PlatformReloadAccount(TAlimamaUser& user) {
  return user.ReloadAccount();
}

void PlatformLoadAdZones(TAlimama& alimama) {
  alimama.AdZones.Load();
}

}  // namespace ravonde
