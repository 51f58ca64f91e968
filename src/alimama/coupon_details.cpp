#include <charconv>
#include <optional>

#include "alimama/alimama.h"
#include "alimama/platform_request.h"
#include "alimama/reply_fields.h"
#include "base/build_settings.h"
#include "base/codepage.h"
#include "base/json.h"
#include "base/regex.h"
#include "base/ui_dispatcher.h"

namespace ravonde {
namespace {

std::optional<int32_t> ReadInt32(const std::string& digits) {
  int32_t value = 0;
  auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), value);
  if (digits.empty() || error != std::errc() || end != digits.data() + digits.size()) {
    return std::nullopt;
  }
  return value;
}

}  // namespace

void TAlimama::GetShopCoupon(const std::string& activityId, TCoupon& coupon, int64_t sellerId) {
  const std::string page = PlatformRequest(*this,
                                           "https://" + context_.settings.mobileShopHost +
                                               "/shop/coupon.htm?activity_id=" + activityId +
                                               "&seller_id=" + std::to_string(sellerId),
                                           "", "");
  coupon.start = 0;
  coupon.end = 0;
  coupon.id = activityId;
  coupon.seller = sellerId;
  if (page.find(Ansi("已经过期")) != std::string::npos) coupon.end = NowLocal() - 1;
  coupon.title = RegexMatch(page, "<dt>(.+?)</dt>", 1);
  coupon.surplus = ReadInt32(RegexMatch(page, "<span class=\"rest\">(\\d+)</span>", 1)).value_or(0);
  coupon.memo = RegexMatch(page, "</dd>.+?<dd>(.+?)</dd>", 1);
  if (std::optional<DateTime> start = ReadPlatformDate(RegexMatch(page, ":(\\d+-\\d+-\\d+)", 1))) {
    coupon.start = *start;
  }
  if (std::optional<DateTime> end =
          ReadPlatformDate(RegexMatch(page, "(\\d+-\\d+-\\d+)</dd>", 1))) {
    coupon.end = *end;
  }
}

bool TAlimama::GetCouponInfo(const std::string& activityId, TAuction& result, int64_t itemId,
                             bool bridge) {
  const std::string& host = context_.settings.couponLandingHost;
  const std::string reply =
      PlatformRequestBytes(*this,
                           "https://" + host + "/cp/coupon?activityId=" + activityId +
                               "&itemId=" + std::to_string(itemId),
                           "", "");
  const int dx = bridge ? 0 : 1;
  std::optional<Json> data = ReadReplyJson(reply);
  if (!data || !data->is_object() || !data->contains("result")) return false;
  const Json& landing = data->at("result");
  std::optional<int64_t> status = JsonInt64(landing, "retStatus");
  if (!status || (*status != 0 && *status != 2) || !landing.contains("item")) return false;

  if (*status == 0) result.coupons = {LandingCoupon(activityId, landing)};
  const Json& item = landing.at("item");
  result.title = JsonText(item, "title");
  result.id = itemId;
  result.price = item.contains("discountPrice")
                     ? JsonCurrency(item.at("discountPrice")).value_or(Currency{})
                     : Currency{};
  result.pictUrl = JsonText(item, "picUrl");
  result.url = "https://" + host + "/coupon/edetail?activityId=" + activityId +
               "&itemId=" + std::to_string(itemId) + "&src=nolvi_com&dx=" + std::to_string(dx);
  return true;
}

}  // namespace ravonde
