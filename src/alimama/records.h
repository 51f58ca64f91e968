#pragma once

#include <concepts>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "base/currency.h"
#include "base/date_time.h"

namespace ravonde {

// Text of at most N bytes: whatever is stored in it is cut to its first N bytes, so no
// assignment can make it longer.
template <size_t N>
class TShortText {
 public:
  TShortText() = default;
  template <typename T>
  requires std::convertible_to<const T&, std::string_view> TShortText(const T& text)
      : text_(std::string_view(text).substr(0, N)) {}

  const std::string& str() const { return text_; }
  operator const std::string&() const { return text_; }
  bool empty() const { return text_.empty(); }
  size_t size() const { return text_.size(); }

  friend bool operator==(const TShortText& a, const TShortText& b) = default;
  template <typename T>
  requires std::convertible_to<const T&, std::string_view>
  friend bool operator==(const TShortText& a, const T& b) { return a.text_ == std::string_view(b); }

 private:
  std::string text_{};
};

// One coupon.
struct TCoupon {
  TShortText<32> id{};  // the activity id (32 characters on the platform)
  int64_t seller = 0;   // 0 for coupons built from the coupon landing data
  std::string title{};
  int32_t surplus = 0;  // coupons left
  std::string memo{};   // condition of use
  DateTime start = 0;   // first day of validity; 0 not given
  DateTime end = 0;     // last day of validity
  std::string url{};    // the coupon's page on the mobile shop host
};
using TCoupons = std::vector<TCoupon>;

// One product, or the outcome of resolving one link.
struct TAuction {
  // The item's id; after resolving a link -1 means a shop coupon page and 0 an unknown link.
  int64_t id = 0;
  std::string url{};  // for a shop coupon page (id -1): the coupon's activity id
  std::string landingUrl{};
  Currency pubRate{};
  Currency qqRate{};
  std::string pictUrl{};
  std::string title{};
  int32_t couponRemain = 0;
  int64_t sellerId = 0;
  Currency price{};
  Currency comRate{};
  TCoupons coupons{};
  uint8_t shopType = 0;  // 0 not given, 1 Taobao shop, 2 Tmall shop
  Currency endRate{};    // rate that came with the promotion link
};
using TAuctions = std::vector<TAuction>;

// The links generated for one product.
struct TLink {
  std::string clickUrl{};
  std::string shortLinkUrl{};
  std::string taoToken{};
  std::string url{};
  Currency rate{};
};

// Web addresses found in a text, in order of appearance, duplicates included.
using TLinks = std::vector<std::string>;

// One line of the orders report.
struct TPayment {
  int32_t auctionNum = 0;
  std::string auctionTitle{};
  DateTime createTime = 0;
  DateTime earningTime = 0;
  Currency fee{};
  int32_t payStatus = 0;
  Currency realPayFee{};
  int64_t taobaoTradeParentId = 0;
  Currency totalAlipayFee{};
};
using TPayments = std::vector<TPayment>;

// One ad zone of a promotion site.
struct TAdLoc {
  int32_t id = 0;
  std::string name{};
};
using TAdLocs = std::vector<TAdLoc>;

// One promotion site of the account with its ad zones.
struct TAdZone {
  int32_t id = 0;
  std::string name{};
  TAdLocs locs{};
};

// The shop kind of a search result from its "userType": 0 Taobao, 1 Tmall, otherwise unknown.
inline uint8_t ShopTypeFromUserType(int64_t userType) {
  if (userType == 0) return 1;
  if (userType == 1) return 2;
  return 0;
}

// The account's promotion id: "mm_<member>_<site>_<ad zone>".
inline std::string PromotionId(int32_t memberId, int32_t siteId, int32_t adZoneId) {
  return "mm_" + std::to_string(memberId) + "_" + std::to_string(siteId) + "_" +
         std::to_string(adZoneId);
}

}  // namespace ravonde
