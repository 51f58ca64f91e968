#include <optional>

#include "alimama/alimama.h"
#include "alimama/reply_fields.h"
#include "base/build_settings.h"
#include "base/json.h"
#include "base/text_helpers.h"
#include "service/service_channel.h"
#include "service/service_commands.h"

namespace ravonde {
namespace {

Currency CurrencyMember(const Json& object, const char* name) {
  auto member = object.find(name);
  if (member == object.end()) return {};
  return JsonCurrency(*member).value_or(Currency{});
}

DateTime DateMember(const Json& object, const char* name) {
  return ReadPlatformDate(JsonText(object, name)).value_or(0);
}

int32_t Int32Member(const Json& object, const char* name) {
  std::optional<int64_t> value = JsonInt64(object, name);
  return value && *value >= INT32_MIN && *value <= INT32_MAX ? static_cast<int32_t>(*value) : 0;
}

TCoupon ReadCoupon(const BuildSettings& settings, const Json& c) {
  TCoupon k;
  k.id = JsonShownText(c, "coupons_id");
  k.seller = JsonInt64(c, "coupons_seller").value_or(0);
  k.title = JsonText(c, "coupons_title");
  k.surplus = Int32Member(c, "coupons_surplus");
  k.memo = JsonText(c, "coupons_memo");
  k.start = DateMember(c, "coupons_start");
  k.end = DateMember(c, "coupons_end");
  // The cut id, as the coupon keeps it.
  k.url = "https://" + settings.mobileShopHost + "/shop/coupon.htm?activity_id=" + k.id.str() +
          "&seller_id=" + std::to_string(k.seller);
  return k;
}

TAuction ReadProduct(const BuildSettings& settings, const Json& e) {
  TAuction r;
  if (!e.is_object()) return r;
  r.id = JsonInt64(e, "id").value_or(0);
  r.url = JsonText(e, "url");
  r.pictUrl = JsonText(e, "image");
  r.title = Trim(JsonText(e, "title"));
  r.price = CurrencyMember(e, "price");
  r.pubRate = CurrencyMember(e, "pubrate");
  r.sellerId = JsonInt64(e, "seller").value_or(0);
  std::optional<int64_t> userType = JsonInt64(e, "userType");
  r.shopType = userType ? ShopTypeFromUserType(*userType) : 0;
  r.comRate = CurrencyMember(e, "comrate");
  r.qqRate = CurrencyMember(e, "qqrate");
  auto coupons = e.find("coupons");
  if (coupons != e.end() && coupons->is_array()) {
    for (const Json& c : *coupons) r.coupons.push_back(ReadCoupon(settings, c));
  }
  return r;
}

}  // namespace

void TAlimama::SearchItems(const std::string& keyword, int page, int minRate, bool couponOnly,
                           TAuctions& list) {
  list.clear();
  std::optional<Json> reply = CallService(context_, service_command::kAuction,
                                          AuctionRequest(keyword, page, minRate, couponOnly));
  if (!reply) return;
  auto items = reply->find("items");
  if (items == reply->end() || !items->is_array()) return;
  for (const Json& e : *items) list.push_back(ReadProduct(context_.settings, e));
}

}  // namespace ravonde
