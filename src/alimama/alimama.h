#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "alimama/ad_zones.h"
#include "base/currency.h"

namespace ravonde {

class TAlimama;

// The signed-in publisher account: the session cookie that every publisher-host request sends,
// the account's identity and its earnings figures. Signed out after creation and whenever the
// platform answers with its login page.
class TAlimamaUser {
 public:
  explicit TAlimamaUser(TAlimama& owner) : Owner(owner) {}
  TAlimamaUser(const TAlimamaUser&) = delete;
  TAlimamaUser& operator=(const TAlimamaUser&) = delete;

  bool SignedIn = false;  // the publisher session was captured and verified
  TAlimama& Owner;
  std::string MmNick;
  int32_t MemberId = 0;  // 0 before sign-in
  Currency CurMonthTotal;
  Currency YesterdayTotal;
  // All cookies of the publisher host, each pair "name=value" followed by "; ". A secret of the
  // user's account: never logged or shown.
  std::string Cookie;
  std::string TaobaoCookie;  // the marketplace cookies, in the same form
};

// The platform client: one for the program's lifetime, owning the account and its sites.
class TAlimama {
 public:
  TAlimama() : User(*this), AdZones(*this) {}
  TAlimama(const TAlimama&) = delete;
  TAlimama& operator=(const TAlimama&) = delete;

  // Called with the client as sender when a request finds that the platform session has ended;
  // an empty function is "not bound".
  std::function<void(TAlimama& sender)> OnLogouted;
  TAlimamaUser User;
  TAdZones AdZones;
};

}  // namespace ravonde
