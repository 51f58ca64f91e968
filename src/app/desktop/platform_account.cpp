#include "app/desktop/platform_account.h"

#include "alimama/alimama.h"

namespace ravonde {

// PENDING: replaced by the platform client's Login, ReloadAccount and TAdZones::Load.
bool PlatformLogin(TAlimamaUser&, int) {
  return false;
}
bool PlatformReloadAccount(TAlimamaUser&) {
  return false;
}
void PlatformLoadAdZones(TAlimama&) {}

}  // namespace ravonde
