// The pages that links in promotional texts lead to: click pages ("t_js" with its "tu"), coupon
// apply pages, shop coupon pages, coupon landing pages and their data, item pages, and redirect
// hops that end on any of them.
//
// Shop coupon pages (mobile shop host, /shop/coupon.htm?activity_id=..&seller_id=.., or
// activityId and sellerId) by activity id:
//   5c0a0000000000000000000000000001  5元店铺优惠券, 88 left, 2024-05-01 to 2030-06-30
//   5c0a0000000000000000000000000002  已经过期, 2023-01-01 to 2023-12-31
//   5c0a0000000000000000000000000003  已经过期, no dates
//   5c0a0000000000000000000000000004  no remaining count
//   5c0a0000000000000000000000000005  dates written short: 2024-5-1 to 2030-6-9
//   5c0a0000000000000000000000000006  dates that are no days: 2024-02-30 to 2024-13-01
//   any other                         10元店铺优惠券, 100 left, 2024-01-01 to 2030-12-31
//
// Coupon landing data (coupon landing host, /cp/coupon?activityId=..&itemId=.., or ?e=..) by
// activity id; the item is the one asked for:
//   1a0d0000000000000000000000000001  retStatus 0, amount 5, startFee 49 (numbers), a shop
//   1a0d0000000000000000000000000002  retStatus 0, amount "10.00", startFee "99.50" (texts)
//   1a0d0000000000000000000000000003  retStatus 0, amount 3, startFee 20, shopName null
//   1a0d0000000000000000000000000004  retStatus 2: the item without a coupon
//   1a0d0000000000000000000000000005  retStatus 1 and success false
//   1a0d0000000000000000000000000006  retStatus 0, amount 5.50, startFee 100.0 (written so)
//   any other                         retStatus 0, amount 10, startFee 99, a shop
// The landing host's own forms: /quan/detail?sellerId=..&activityId=.. is the shop coupon page
// of that activity, as above; /item/edetail?id=.. is the page of an item whose id the address
// carries encrypted, the item named in the page's script: Ei9Zk2w564 (560000000564) and
// Ei9Zk2w603 (560000016603); any other id gives a page that names no item (gone).
//
// "e" values stand for an activity and an item: Ee1a0d0001 (…0001, item 560000000564),
// Ee+1a0d/0002 (…0002, item 560000016603; written %2B and %2F in a query); any other e gives
// success false, as does an item id that is no number.
#include <cctype>
#include <charconv>

#include "areas.h"
#include "escapes.h"

namespace ravonde::sim {
namespace {

using Json = nlohmann::ordered_json;

std::string Page(const std::string& title, const std::string& body) {
  return "<!DOCTYPE html><html><head><meta charset=\"utf-8\"><title>" + title +
         "</title></head><body>\n" + body + "</body></html>\n";
}

// --- Shop coupon pages ---

struct ShopCoupon {
  std::string title;
  std::string memo;
  int rest = -1;  // -1: the page shows no count
  std::string start;
  std::string end;
  bool expired = false;
};

ShopCoupon FindShopCoupon(const std::string& activityId) {
  const std::string prefix = "5c0a00000000000000000000000000";
  if (activityId == prefix + "01") {
    return {"5元店铺优惠券", "单笔满49元可用", 88, "2024-05-01", "2030-06-30", false};
  }
  if (activityId == prefix + "02") {
    return {"8元店铺优惠券", "单笔满59元可用", 0, "2023-01-01", "2023-12-31", true};
  }
  if (activityId == prefix + "03") return {"3元店铺优惠券", "单笔满29元可用", 0, "", "", true};
  if (activityId == prefix + "04") {
    return {"20元店铺优惠券", "单笔满199元可用", -1, "2024-05-01", "2030-06-30", false};
  }
  if (activityId == prefix + "05") {
    return {"6元店铺优惠券", "单笔满66元可用", 12, "2024-5-1", "2030-6-9", false};
  }
  if (activityId == prefix + "06") {
    return {"7元店铺优惠券", "单笔满77元可用", 7, "2024-02-30", "2024-13-01", false};
  }
  return {"10元店铺优惠券", "单笔满99元可用", 100, "2024-01-01", "2030-12-31", false};
}

// The scenario "shop-coupon" overrides what its parameters name, on every page.
void ApplyShopScenario(const Scenarios& s, ShopCoupon& coupon) {
  if (!s.Active("shop-coupon")) return;
  nlohmann::json p = s.Params("shop-coupon");
  if (!p.is_object()) return;
  if (p.contains("title") && p["title"].is_string()) coupon.title = p["title"];
  if (p.contains("memo") && p["memo"].is_string()) coupon.memo = p["memo"];
  if (p.contains("rest")) coupon.rest = p["rest"].is_number_integer() ? p["rest"].get<int>() : -1;
  if (p.contains("start") && p["start"].is_string()) coupon.start = p["start"];
  if (p.contains("end") && p["end"].is_string()) coupon.end = p["end"];
  if (p.contains("expired") && p["expired"].is_boolean()) coupon.expired = p["expired"];
}

void ShopCouponPage(Exchange& ex) {
  std::string activityId =
      ex.HasQuery("activity_id") ? ex.Query("activity_id") : ex.Query("activityId");
  ShopCoupon c = FindShopCoupon(activityId);
  ApplyShopScenario(ex.sim.scenarios(), c);
  // The shop line comes first and uses a full-width colon, so that the first date after an
  // ASCII colon is the start date.
  std::string body = "<div class=\"coupon\"><dl>\n<dt>" + HtmlEscape(c.title) +
                     "</dt>\n<dd>店铺：模拟店铺</dd>\n<dd>" + HtmlEscape(c.memo) + "</dd>\n";
  if (!c.start.empty() || !c.end.empty()) {
    body += "<dd>有效期:" + c.start + "至" + c.end + "</dd>\n";
  } else {
    body += "<dd>有效期：已结束</dd>\n";
  }
  body += "</dl>\n";
  if (c.expired) body += "<p class=\"state\">该优惠券已经过期</p>\n";
  if (c.rest >= 0)
    body += "<p>剩余<span class=\"rest\">" + std::to_string(c.rest) + "</span>张</p>\n";
  body += "<a class=\"get\" href=\"#\">立即领取</a></div>\n";
  ex.Html(Page("领取优惠券", body));
}

// A landing host's item page: the item of an encrypted id, in the data of its script.
void LandingItemPage(Exchange& ex) {
  const std::string id = ex.Query("id");
  std::string item;
  if (id == "Ei9Zk2w564") item = "560000000564";
  if (id == "Ei9Zk2w603") item = "560000016603";
  if (item.empty()) return ex.Html(Page("商品详情", "<p>商品已下架</p>\n"));
  ex.Html(
      Page("商品详情", "<div id=\"detail\">正在加载</div>\n<script>\nvar detail = {\"itemId\": \"" +
                           item + "\", \"from\": \"share\"};\n</script>\n"));
}

// --- Coupon landing data ---

struct LandingCoupon {
  int retStatus = 0;
  bool success = true;
  std::string amount;    // JSON, as written
  std::string startFee;  // JSON, as written
  std::string shopName;  // JSON, as written
};

LandingCoupon FindLandingCoupon(const std::string& activityId) {
  const std::string prefix = "1a0d00000000000000000000000000";
  if (activityId == prefix + "01") return {0, true, "5", "49", "\"女装旗舰店\""};
  if (activityId == prefix + "02") return {0, true, "\"10.00\"", "\"99.50\"", "\"零食严选店\""};
  if (activityId == prefix + "03") return {0, true, "3", "20", "null"};
  if (activityId == prefix + "04") return {2, true, "0", "0", "\"女装旗舰店\""};
  if (activityId == prefix + "05") return {1, false, "0", "0", "null"};
  if (activityId == prefix + "06") return {0, true, "5.50", "100.0", "\"模拟店铺\""};
  return {0, true, "10", "99", "\"模拟店铺\""};
}

// The scenario "coupon-landing" overrides what its parameters name, in every reply.
void ApplyLandingScenario(const Scenarios& s, LandingCoupon& coupon) {
  if (!s.Active("coupon-landing")) return;
  nlohmann::json p = s.Params("coupon-landing");
  if (!p.is_object()) return;
  if (p.contains("retStatus") && p["retStatus"].is_number_integer()) {
    coupon.retStatus = p["retStatus"];
  }
  if (p.contains("success") && p["success"].is_boolean()) coupon.success = p["success"];
  if (p.contains("amount")) coupon.amount = p["amount"].dump();
  if (p.contains("startFee")) coupon.startFee = p["startFee"].dump();
  if (p.contains("shopName")) coupon.shopName = p["shopName"].dump();
}

Json LandingItem(int64_t itemId, const Exchange& ex) {
  std::string title = "领券商品" + std::to_string(itemId);
  double price = 19.9;
  if (itemId == 560000000564) {
    title = "春季精选碎花连衣裙 女装";
    price = 164.9;
  } else if (itemId == 560000016603) {
    title = "夏季爆款每日坚果 零食";
    price = 49.8;
  }
  return {{"itemId", itemId},
          {"title", title},
          {"discountPrice", price},
          {"picUrl", ex.sim.Url(HostRole::kCouponLanding, "https",
                                "/img/" + std::to_string(itemId) + ".jpg")}};
}

void LandingData(Exchange& ex) {
  std::string activityId = ex.Query("activityId");
  std::string itemText = ex.Query("itemId");
  if (ex.HasQuery("e")) {
    std::string e = ex.Query("e");
    const std::string prefix = "1a0d00000000000000000000000000";
    activityId.clear();
    if (e == "Ee1a0d0001") {
      activityId = prefix + "01";
      itemText = "560000000564";
    } else if (e == "Ee+1a0d/0002") {
      activityId = prefix + "02";
      itemText = "560000016603";
    }
  }
  int64_t itemId = 0;
  auto [end, error] = std::from_chars(itemText.data(), itemText.data() + itemText.size(), itemId);
  if (activityId.empty() || itemText.empty() || error != std::errc() ||
      end != itemText.data() + itemText.size()) {
    ex.Json({{"success", false}, {"result", {{"retStatus", 4}, {"msg", "参数错误"}}}});
    return;
  }
  LandingCoupon c = FindLandingCoupon(activityId);
  ApplyLandingScenario(ex.sim.scenarios(), c);
  // Written by hand: amounts go out exactly as the table writes them ("5.50", "\"10.00\"").
  std::string reply = std::string("{\"success\":") + (c.success ? "true" : "false") +
                      ",\"result\":{\"retStatus\":" + std::to_string(c.retStatus) +
                      ",\"amount\":" + c.amount + ",\"startFee\":" + c.startFee +
                      ",\"shopName\":" + c.shopName +
                      ",\"item\":" + LandingItem(itemId, ex).dump() + "}}";
  ex.Reply(200, reply, "application/json; charset=utf-8");
}

// --- Click pages ---

// A "t_js" page: a script sends the browser on to "tu". It leaves a cookie, so that a client
// can be seen to carry what one hop received to the next.
void ClickPage(Exchange& ex) {
  std::string tu = ex.Query("tu");
  ex.response.set_header("Set-Cookie", "tjs_visit=1; Path=/");
  std::string script = Json(tu).dump();
  for (size_t at = script.find("</"); at != std::string::npos; at = script.find("</", at)) {
    script.replace(at, 2, "<\\/");
  }
  ex.Html(Page("跳转中", "<script>window.location.replace(" + script + ");</script>\n<a href=\"" +
                             HtmlEscape(tu) + "\">继续</a>\n"));
}

}  // namespace

void AddLinkRoutes(Simulator& sim) {
  Scenarios& s = sim.scenarios();
  s.Register("shop-coupon",
             "every shop coupon page shows what {\"title\", \"memo\", \"rest\" (null: no count), "
             "\"start\", \"end\", \"expired\"} name; the rest as the activity id's page");
  s.Register("coupon-landing",
             "every coupon landing data reply carries what {\"retStatus\", \"success\", "
             "\"amount\", \"startFee\", \"shopName\"} name (amounts as given: number or text)");

  Router& r = sim.router();
  r.Get(HostRole::kClick, "/t_js", ClickPage);
  // The promotion links the service makes: where a buyer lands after a click.
  r.Get(HostRole::kClick, "/t", [](Exchange& ex) {
    ex.Html(Page("推广链接", "<p>推广位 " + HtmlEscape(ex.Query("pid")) + " 的商品链接</p>\n"));
  });

  r.Get(HostRole::kCouponApply, ".*/unify_apply(_result_tmall)?\\.htm",
        [](Exchange& ex) { ex.Html(Page("领取优惠券", "<p>领取成功</p>\n")); });

  r.Get(HostRole::kMobileShop, "/shop/coupon\\.htm", ShopCouponPage);

  r.Get(HostRole::kCouponLanding, "/cp/coupon", LandingData);
  r.Get(HostRole::kCouponLanding, "/quan/detail", ShopCouponPage);
  r.Get(HostRole::kCouponLanding, "/item/edetail", LandingItemPage);
  r.Get(HostRole::kCouponLanding, "/coupon/edetail",
        [](Exchange& ex) { ex.Html(Page("领券购买", "<div id=\"app\">正在加载优惠券</div>\n")); });

  for (HostRole role : {HostRole::kItem, HostRole::kMallItem}) {
    r.Get(role, "/item\\.html?", [](Exchange& ex) {
      ex.Html(Page("商品详情", "<h1>商品 " + HtmlEscape(ex.Query("id")) + "</h1>\n"));
    });
  }

  // /jump/N?to=URL&code=C: N redirects with status C (302 when not given), each to the next
  // host role, then one more to URL.
  r.Add("*", Router::kEveryRole, "/jump/[0-9]+", [](Exchange& ex) {
    int left = 0;
    std::from_chars(ex.path.data() + 6, ex.path.data() + ex.path.size(), left);
    int code = 302;
    std::string codeText = ex.Query("code");
    std::from_chars(codeText.data(), codeText.data() + codeText.size(), code);
    std::string to = ex.Query("to");
    if (left <= 0) return ex.Redirect(code, to);
    auto next = static_cast<HostRole>((static_cast<size_t>(ex.role) + 1) % kHostRoles.size());
    ex.Redirect(code, ex.sim.Url(next, ex.scheme,
                                 "/jump/" + std::to_string(left - 1) + "?to=" + UrlEscape(to) +
                                     "&code=" + std::to_string(code)));
  });
}

}  // namespace ravonde::sim
