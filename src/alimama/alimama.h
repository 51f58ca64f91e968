#pragma once

#include <cstdint>
#include <functional>
#include <mutex>
#include <string>

#include "alimama/ad_zones.h"
#include "alimama/platform_request.h"
#include "alimama/records.h"
#include "base/context.h"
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

  // Account flows (account_login.cpp). The windows that capture the cookies are the desktop
  // program's; the core reaches them through the capture interface.
  bool Login(int kind);
  void Authorize();

  // Account figures and orders report (account_reports.cpp).
  bool ReloadContext();
  bool ReloadAccount();
  void GetPayments(int queryType, int payStatus, DateTime startDate, DateTime endDate, int page,
                   TPayments& list);
};

// The platform client: one for the program's lifetime, owning the account and its sites. The
// context's service session holds the conversion token it uses and renews.
class TAlimama {
 public:
  explicit TAlimama(const Context& context) : User(*this), AdZones(*this), context_(context) {}
  TAlimama(const TAlimama&) = delete;
  TAlimama& operator=(const TAlimama&) = delete;

  // Called with the client as sender when a request finds that the platform session has ended;
  // an empty function is "not bound".
  std::function<void(TAlimama& sender)> OnLogouted;
  TAlimamaUser User;
  TAdZones AdZones;

  // Link discovery and resolution (link_resolver.cpp).
  static TLinks FindLinks(const std::string& text);
  // With kEnhanced (the user's enhanced recognition), a share page that the walk reaches sends
  // it on to the address its script names, when that address is on one of the platform's
  // hosts; and the landing host's shop coupon ("/quan/detail") and item ("/item/edetail")
  // addresses are told like the mobile shop's coupon page and an item page.
  enum class Recognition { kPlain, kEnhanced };
  void ResolveLink(const std::string& link, TAuction& result,
                   Recognition recognition = Recognition::kPlain);
  void GetItemInfo(TAuction& result, int64_t itemId);

  // Coupon details and two-in-one links (coupon_details.cpp).
  void GetShopCoupon(const std::string& activityId, TCoupon& coupon, int64_t sellerId);
  bool GetCouponInfo(const std::string& activityId, TAuction& result, int64_t itemId, bool bridge);

  // Promotion links and tokens (promotion_links.cpp).
  void GetPromotionLink(int32_t siteId, int32_t zoneId, TLink& link, int64_t itemId);
  std::string GetTaoToken(const std::string& url, const std::string& title,
                          const std::string& icon);
  void ConvertUrl(const std::string& url, int32_t siteId, int32_t zoneId, TLink& link);

  // Product search (item_search.cpp).
  void SearchItems(const std::string& keyword, int page, int minRate, bool couponOnly,
                   TAuctions& list);

  const Context& context() const { return context_; }

  // Bounds of every platform request and link walk of this client (tests shorten them).
  PlatformRequestLimits RequestLimits;

  // Why the last platform request or link walk of this client got no reply ("DNS: ...",
  // "HTTP status 503 ...", see DescribeFailure); empty after one that got its reply. Requests
  // may run on several threads: the text is kept under a lock.
  std::string LastFailure() const;
  void SetLastFailure(std::string failure);

 private:
  // The steps of ResolveLink: the walk from the link to where it ends (landingUrl set where a
  // coupon address stood for the shop coupon page), and the coupon landing page's data.
  struct WalkEnd;
  WalkEnd Walk(const std::string& link, bool enhanced, std::string& landingUrl);
  void ReadCouponLanding(const std::string& address, TAuction& result);
  // The item's details as the result of a walk; only its id (and no title) when the service
  // does not know it.
  void SetItem(TAuction& result, int64_t itemId);

  const Context context_;
  mutable std::mutex failureLock_;
  std::string lastFailure_;
};

}  // namespace ravonde
