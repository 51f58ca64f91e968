// Resolving links: the walk over the simulator's hosts, and the item details from the service.
#include <curl/curl.h>
#include <gtest/gtest.h>

#include <chrono>

#include "base/codepage.h"
#include "base/date_time.h"
#include "links_fixture.h"
#include "test_ca.h"

namespace ravonde::testing {
namespace {

using nlohmann::json;

class ResolveLinkTest : public LinksTest {
 protected:
  TAuction Resolve(const std::string& link) {
    TAuction result;
    client_.ResolveLink(link, result);
    return result;
  }
  // The simulator's log holds header values %XX-decoded.
  static std::string Decoded(const std::string& url) {
    int size = 0;
    char* text = curl_easy_unescape(nullptr, url.data(), static_cast<int>(url.size()), &size);
    std::string out(text, static_cast<size_t>(size));
    curl_free(text);
    return out;
  }
  // The full address a log entry was sent to.
  std::string Sent(const json& entry) {
    std::string query = entry["query"];
    return Url(entry["role"], entry["path"].get<std::string>() + (query.empty() ? "" : "?" + query),
               entry["scheme"]);
  }
};

TEST_F(ResolveLinkTest, ItemLinksTakeTheItemFromTheServiceWithoutFetchingThePage) {
  TAuction dress = Resolve(Url("item", "/item.htm?id=" + std::to_string(kDressItem)));
  EXPECT_EQ(dress.id, kDressItem);
  EXPECT_EQ(dress.title, Ansi("春季精选碎花连衣裙 女装"));
  EXPECT_EQ(dress.price, Currency::FromUnits(1649000));
  EXPECT_TRUE(dress.url.ends_with("/item.htm?id=560000000564")) << dress.url;
  EXPECT_TRUE(dress.pictUrl.ends_with("/images/560000000564.png")) << dress.pictUrl;
  // The whole record is the item's: nothing of the walk is left in it.
  EXPECT_EQ(dress.landingUrl, "");

  // The mall host, "item.html", and the parameter's name in capitals.
  TAuction nuts = Resolve(Url("mall-item", "/item.html?spm=a1.b2&ID=" + std::to_string(kNutsItem)));
  EXPECT_EQ(nuts.id, kNutsItem);
  EXPECT_EQ(nuts.title, Ansi("夏季爆款每日坚果 零食"));

  // The item's title is HTML made text.
  EXPECT_EQ(Resolve(Url("item", "/item.htm?id=" + std::to_string(kHtmlTitleItem))).title,
            Ansi("手撕面包 & 牛奶"));

  // An item the service does not know keeps the link's id, without a title.
  TAuction unknown;
  unknown.title = "old";
  client_.ResolveLink(Url("item", "/item.htm?id=777"), unknown);
  EXPECT_EQ(unknown.id, 777);
  EXPECT_EQ(unknown.title, "");

  EXPECT_TRUE(Sim().Log().empty()) << Sim().Log().dump();
}

TEST_F(ResolveLinkTest, AnItemLinkWithoutANumericIdIsFetchedLikeAnyOtherLink) {
  for (const std::string& pathAndQuery :
       {std::string("/item.htm?id=abc"), std::string("/item.htm?id="),
        std::string("/item.htm?id=99999999999999999999"),
        // Not an item id either: -1 would pass for a shop coupon page.
        std::string("/item.htm?id=-1"), std::string("/item.htm?id=0")}) {
    Sim().Reset();
    std::string link = Url("item", pathAndQuery);
    TAuction result = Resolve(link);
    EXPECT_EQ(result.id, 0) << pathAndQuery;
    EXPECT_EQ(result.landingUrl, link);
    EXPECT_EQ(Sim().Log().size(), 1u) << pathAndQuery;
  }
}

TEST_F(ResolveLinkTest, CouponApplyLinksBecomeTheShopCouponPage) {
  struct Case {
    std::string pathAndQuery;
  };
  const std::string activity = ShopActivity(1);
  const Case cases[] = {
      {"/ump/unify_apply_result_tmall.htm?seller_id=2200000002&activity_id=" + activity},
      {"/coupon/unify_apply.htm?sellerId=2200000002&activityId=" + activity + "&scene=1"},
  };
  for (const Case& c : cases) {
    Sim().Reset();
    std::string link = Url("coupon-apply", c.pathAndQuery);
    TAuction result = Resolve(link);
    EXPECT_EQ(result.id, -1) << link;
    EXPECT_EQ(result.url, activity);
    EXPECT_EQ(result.sellerId, 2200000002);
    EXPECT_EQ(result.title, Ansi("5元店铺优惠券"));
    EXPECT_EQ(result.couponRemain, 88);
    // The apply link itself, not the shop coupon page it became.
    EXPECT_EQ(result.landingUrl, link);
    // The apply host is never asked; the shop coupon page is, with the two values.
    json log = Sim().Log();
    ASSERT_EQ(log.size(), 1u) << log.dump();
    EXPECT_EQ(log[0]["role"], "mobile-shop");
    EXPECT_EQ(log[0]["path"], "/shop/coupon.htm");
    EXPECT_EQ(log[0]["query"], "activity_id=" + activity + "&seller_id=2200000002");
  }
}

TEST_F(ResolveLinkTest, ShopCouponPagesGiveTheCouponOfThePage) {
  struct Case {
    std::string query;
    std::string title;  // UTF-8
    int remain;
    int64_t seller;
  };
  const Case cases[] = {
      {"activity_id=" + ShopActivity(1) + "&seller_id=2200000002", "5元店铺优惠券", 88, 2200000002},
      // The other spelling of the parameters gives the same.
      {"activityId=" + ShopActivity(1) + "&sellerId=2200000002", "5元店铺优惠券", 88, 2200000002},
      {"sellerId=31&activity_id=" + ShopActivity(1), "5元店铺优惠券", 88, 31},
      // No remaining count on the page: 0, which the pipeline reports as used up.
      {"activity_id=" + ShopActivity(4) + "&seller_id=7", "20元店铺优惠券", 0, 7},
      // No seller at all.
      {"activity_id=" + ShopActivity(5), "6元店铺优惠券", 12, 0},
  };
  for (const Case& c : cases) {
    Sim().Reset();
    std::string link = Url("mobile-shop", "/shop/coupon.htm?" + c.query);
    TAuction result = Resolve(link);
    EXPECT_EQ(result.id, -1) << c.query;
    EXPECT_EQ(result.title, Ansi(c.title)) << c.query;
    EXPECT_EQ(result.couponRemain, c.remain) << c.query;
    EXPECT_EQ(result.sellerId, c.seller) << c.query;
    EXPECT_EQ(result.url, c.query.find("04") != std::string::npos   ? ShopActivity(4)
                          : c.query.find("05") != std::string::npos ? ShopActivity(5)
                                                                    : ShopActivity(1));
    EXPECT_EQ(result.landingUrl, link);
  }
}

TEST_F(ResolveLinkTest, ClickPagesAreFollowedWithTheRefererAndTheCookiesOfEarlierHops) {
  const std::string shop =
      Url("mobile-shop", "/shop/coupon.htm?activity_id=" + ShopActivity(1) + "&seller_id=9");
  const std::string second = Url("click", "/t_js?tu=" + Escaped(shop) + "&ref=2");
  const std::string first = Url("click", "/t_js?tu=" + Escaped(second));

  TAuction result = Resolve(first);
  EXPECT_EQ(result.id, -1);
  EXPECT_EQ(result.url, ShopActivity(1));
  EXPECT_EQ(result.landingUrl, shop);

  json log = Sim().Log();
  ASSERT_EQ(log.size(), 3u) << log.dump();
  EXPECT_EQ(Sent(log[0]), first);
  EXPECT_EQ(Sent(log[1]), second);
  EXPECT_EQ(Sent(log[2]), shop);
  bool found = true;
  LoggedHeader(log[0], "Referer", &found);
  EXPECT_FALSE(found);
  EXPECT_EQ(LoggedHeader(log[1], "Referer"), Decoded(first));
  EXPECT_EQ(LoggedHeader(log[2], "Referer"), Decoded(second));
  // The first click page's cookie goes back to its host, and only there.
  LoggedHeader(log[0], "Cookie", &found);
  EXPECT_FALSE(found);
  EXPECT_EQ(LoggedHeader(log[1], "Cookie"), "tjs_visit=1");
  LoggedHeader(log[2], "Cookie", &found);
  EXPECT_FALSE(found);
  for (const json& entry : log) {
    EXPECT_EQ(LoggedHeader(entry, "Connection"), "close");
    EXPECT_EQ(LoggedHeader(entry, "User-Agent"),
              "Mozilla/5.0 (Windows NT 10.0; WOW64) AppleWebKit/537.36 (KHTML, like Gecko) "
              "Chrome/42.0.2311.154 Safari/537.36 LBBROWSER");
  }

  // Each walk starts without cookies.
  Sim().Reset();
  Resolve(first);
  log = Sim().Log();
  ASSERT_FALSE(log.empty());
  LoggedHeader(log[0], "Cookie", &found);
  EXPECT_FALSE(found);
}

TEST_F(ResolveLinkTest, AClickPageThatLeadsToAnItemEndsWithTheItem) {
  std::string item = Url("item", "/item.htm?id=" + std::to_string(kNutsItem));
  TAuction result = Resolve(Url("click", "/t_js?tu=" + Escaped(item)));
  EXPECT_EQ(result.id, kNutsItem);
  EXPECT_EQ(result.title, Ansi("夏季爆款每日坚果 零食"));
  EXPECT_EQ(Sim().Requests("click", "/t_js").size(), 1u);
  EXPECT_TRUE(Sim().Requests("item", "/item.htm").empty());
}

// A share page is answered with 200 and names the shared address in its script; the walk goes
// on there only when asked to, and only to the platform's hosts.
TEST_F(ResolveLinkTest, SharePagesAreFollowedToThePlatformsAddressTheyName) {
  auto resolve = [this](const std::string& code, TAlimama::Recognition pages) {
    TAuction result;
    client_.ResolveLink(Url("share", "/" + code), result, pages);
    return result;
  };
  const auto followed = TAlimama::Recognition::kEnhanced;
  struct Case {
    const char* code;
    int64_t id;
  } cases[] = {
      {"h.Item564", kDressItem},  {"h.Click564", kDressItem}, {"h.Escaped", kDressItem},
      {"h.Landing1", kDressItem}, {"h.Coupon01", -1},         {"h.Outside", 0},
      {"h.NoScript", 0},          {"h.Whatever", 0},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(resolve(c.code, followed).id, c.id) << c.code;
  }
  EXPECT_EQ(resolve("h.Coupon01", followed).couponRemain, 88);
  EXPECT_EQ(resolve("h.Landing1", followed).coupons.size(), 1u);

  // Not asked to: the walk ends on the share page, a link of no known kind.
  Sim().Reset();
  const std::string share = Url("share", "/h.Item564");
  TAuction page = resolve("h.Item564", TAlimama::Recognition::kPlain);
  EXPECT_EQ(page.id, 0);
  EXPECT_EQ(page.landingUrl, share);
  EXPECT_EQ(Sim().Requests("share", "/h.Item564").size(), 1u);

  // A page that names itself is followed only as far as the walk's bound.
  Sim().Reset();
  Sim().Scenario("share-pages", {{"h.Loop", Url("share", "/h.Loop")}});
  EXPECT_EQ(resolve("h.Loop", followed).id, 0);
  EXPECT_EQ(Sim().Requests("share", "/h.Loop").size(), 31u);
}

TEST_F(ResolveLinkTest, RedirectsOfBothKindsAreFollowedWithTheRefererOfTheHopBefore) {
  const std::string shop =
      Url("mobile-shop", "/shop/coupon.htm?activityId=" + ShopActivity(1) + "&sellerId=2200000002");
  for (int code : {301, 302}) {
    Sim().Reset();
    std::string link =
        Url("click", "/jump/2?to=" + Escaped(shop) + "&code=" + std::to_string(code));
    TAuction result = Resolve(link);
    EXPECT_EQ(result.id, -1) << code;
    EXPECT_EQ(result.couponRemain, 88) << code;
    EXPECT_EQ(result.landingUrl, shop) << code;
    json log = Sim().Log();
    ASSERT_EQ(log.size(), 4u) << log.dump();
    EXPECT_EQ(Sent(log[0]), link);
    for (size_t i = 1; i < log.size(); ++i) {
      EXPECT_EQ(LoggedHeader(log[i], "Referer"), Decoded(Sent(log[i - 1]))) << code << " hop " << i;
    }
  }

  // A chain that ends on a page of no known kind: id 0, and where it ended.
  Sim().Reset();
  TAuction other = Resolve(Url("click", "/redirect/chain/3?code=301"));
  EXPECT_EQ(other.id, 0);
  EXPECT_TRUE(other.coupons.empty());
  json log = Sim().Log();
  ASSERT_EQ(log.size(), 4u);
  EXPECT_EQ(other.landingUrl, Sent(log[3]));
  EXPECT_EQ(log[3]["path"], "/redirect/chain/0");
}

TEST_F(ResolveLinkTest, TheWalkEndsOnARedirectLoopAfterThirtyHops) {
  std::string link = Url("click", "/redirect/loop");
  auto started = std::chrono::steady_clock::now();
  TAuction result = Resolve(link);
  EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(10));
  EXPECT_EQ(result.id, 0);
  EXPECT_EQ(result.landingUrl, link);
  // The link and 30 redirects were fetched; the 31st redirect is not.
  EXPECT_EQ(Sim().Requests("click", "/redirect/loop").size(), 31u);
}

TEST_F(ResolveLinkTest, FailedAttemptsEndTheWalkAfterTheBound) {
  PlatformRequestLimits limits = FastLimits();
  limits.attemptTimeout = std::chrono::milliseconds(300);
  client_.RequestLimits = limits;
  for (std::string path : {"/status/500", "/status/404", "/status/303", "/slow?ms=3000", "/drop"}) {
    Sim().Reset();
    std::string link = Url("click", path);
    auto started = std::chrono::steady_clock::now();
    TAuction result = Resolve(link);
    EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(3)) << path;
    EXPECT_EQ(result.id, 0) << path;
    EXPECT_EQ(result.landingUrl, link) << path;
    EXPECT_EQ(Sim().Log().size(), 3u) << path;
  }

  // A host where nothing listens.
  Sim().Reset();
  std::string dead = "http://" + Sim().UnusedAddress() + "/t_js?tu=x";
  EXPECT_EQ(Resolve(dead).id, 0);
}

TEST_F(ResolveLinkTest, OnlyWebAddressesAreFetched) {
  // Not fetched at all.
  for (const std::string& link : {std::string("ftp://files.a.cn/list.txt"),
                                  std::string("file:///etc/passwd"), std::string("")}) {
    TAuction result = Resolve(link);
    EXPECT_EQ(result.id, 0) << link;
    EXPECT_EQ(result.landingUrl, link);
  }
  EXPECT_TRUE(Sim().Log().empty());

  // A redirect to another scheme, and a click page whose "tu" would put a line break into the
  // next request, end the walk where they point.
  Sim().Script("click", "/go",
               json::array({{{"status", 302}, {"headers", {{"Location", "file:///etc/passwd"}}}}}));
  TAuction redirected = Resolve(Url("click", "/go"));
  EXPECT_EQ(redirected.id, 0);
  EXPECT_EQ(redirected.landingUrl, "file:///etc/passwd");

  std::string injected = Url("click", "/echo") + "\r\nX-Injected: 1";
  TAuction clicked = Resolve(Url("click", "/t_js?tu=" + Escaped(injected)));
  EXPECT_EQ(clicked.id, 0);
  EXPECT_EQ(clicked.landingUrl, injected);
  EXPECT_EQ(Sim().Log().size(), 2u);  // /go and the click page
  EXPECT_TRUE(Sim().Requests("click", "/echo").empty());
}

TEST_F(ResolveLinkTest, TheWalkVerifiesHttps) {
  TempDir dir;
  WriteFileBytes(dir.path() / "other.pem", MakeTestCa("Another CA").certificate);
  BuildSettings saved = settings_;
  BuildSettings other = saved;
  other.caBundle = (dir.path() / "other.pem").string();
  settings_ = other;
  TAuction result = Resolve(Url("click", "/t_js?tu=x"));
  settings_ = saved;
  EXPECT_EQ(result.id, 0);
  EXPECT_TRUE(Sim().Log().empty());
}

TEST_F(ResolveLinkTest, CouponLandingPagesGiveTheItemWithTheCouponOfTheirData) {
  const std::string dress = std::to_string(kDressItem);
  struct Case {
    std::string query;      // of the landing page
    std::string dataQuery;  // what the data request starts with
    int64_t id;
    std::string couponTitle;  // UTF-8; empty: no coupon
    std::string couponMemo;
  };
  const Case cases[] = {
      {"activityId=" + LandingActivity(1) + "&itemId=" + dress + "&src=nolvi_com&dx=1",
       "activityId=" + LandingActivity(1) + "&itemId=" + dress + "&t=", kDressItem, "5元优惠券",
       "单笔满49元可用"},
      // Amounts written as text keep their decimals.
      {"itemId=" + dress + "&activityId=" + LandingActivity(2),
       "activityId=" + LandingActivity(2) + "&itemId=" + dress + "&t=", kDressItem, "10.00元优惠券",
       "单笔满99.50元可用"},
      // Numbers lose their trailing zeros.
      {"activityId=" + LandingActivity(6) + "&itemId=" + dress,
       "activityId=" + LandingActivity(6) + "&itemId=" + dress + "&t=", kDressItem, "5.5元优惠券",
       "单笔满100元可用"},
      // No shop named: the item without a coupon.
      {"activityId=" + LandingActivity(3) + "&itemId=" + dress,
       "activityId=" + LandingActivity(3) + "&itemId=" + dress + "&t=", kDressItem, "", ""},
      // An "e" value goes to the data as it is; the address names no activity, so no coupon.
      {"e=Ee1a0d0001&pid=mm_1_2_3", "e=Ee1a0d0001&t=", kDressItem, "", ""},
      {"e=Ee%2B1a0d%2F0002", "e=Ee%2B1a0d%2F0002&t=", kNutsItem, "", ""},
  };
  for (const Case& c : cases) {
    Sim().Reset();
    TAuction result = Resolve(Url("coupon-landing", "/coupon/edetail?" + c.query));
    EXPECT_EQ(result.id, c.id) << c.query;
    EXPECT_EQ(result.title,
              c.id == kDressItem ? Ansi("春季精选碎花连衣裙 女装") : Ansi("夏季爆款每日坚果 零食"));
    EXPECT_EQ(result.landingUrl, "") << "the item's record replaces the walk's";
    if (c.couponTitle.empty()) {
      EXPECT_TRUE(result.coupons.empty()) << c.query;
    } else {
      ASSERT_EQ(result.coupons.size(), 1u) << c.query;
      const TCoupon& k = result.coupons[0];
      EXPECT_EQ(k.id, c.query.substr(c.query.find("activityId=") + 11, 32));
      EXPECT_EQ(k.seller, 0);
      EXPECT_EQ(k.title, Ansi(c.couponTitle));
      EXPECT_EQ(k.memo, Ansi(c.couponMemo));
      EXPECT_EQ(k.surplus, 999);
      EXPECT_EQ(k.start, 0);
      EXPECT_EQ(k.end, kFarFuture);
    }
    auto data = Sim().Requests("coupon-landing", "/cp/coupon");
    ASSERT_EQ(data.size(), 1u) << c.query;
    EXPECT_EQ(data[0]["scheme"], "https");
    EXPECT_TRUE(data[0]["query"].get<std::string>().starts_with(c.dataQuery))
        << data[0]["query"] << " for " << c.query;
    // The landing page itself was fetched first.
    EXPECT_EQ(Sim().Requests("coupon-landing", "/coupon/edetail").size(), 1u);
  }
}

TEST_F(ResolveLinkTest, CouponLandingDataThatDoesNotSaySuccessLeavesAGeneralLink) {
  const std::string query =
      "activityId=" + LandingActivity(1) + "&itemId=" + std::to_string(kDressItem);
  const std::string link = Url("coupon-landing", "/coupon/edetail?" + query);
  const std::string replies[] = {
      "",
      "not json",
      R"({"success":false,"result":{"retStatus":0,"item":{"itemId":560000000564}}})",
      R"({"success":"true","result":{"retStatus":0,"item":{"itemId":560000000564}}})",
      R"({"result":{"retStatus":0,"item":{"itemId":560000000564}}})",
      R"({"success":true})",
      R"({"success":true,"result":{"retStatus":0}})",
      R"({"success":true,"result":{"retStatus":0,"item":{"title":"x"}}})",
      R"({"success":true,"result":{"retStatus":0,"item":{"itemId":-1}}})",
  };
  for (const std::string& body : replies) {
    Sim().Reset();
    Sim().Script("coupon-landing", "/cp/coupon", json::array({{{"body", body}}}));
    TAuction result = Resolve(link);
    EXPECT_EQ(result.id, 0) << body;
    EXPECT_EQ(result.landingUrl, link) << body;
    EXPECT_TRUE(result.coupons.empty()) << body;
  }

  // The simulator's own failure (retStatus 1, success false), and an unknown "e".
  for (const std::string& q :
       {"activityId=" + LandingActivity(5) + "&itemId=1", std::string("e=zz")}) {
    Sim().Reset();
    EXPECT_EQ(Resolve(Url("coupon-landing", "/coupon/edetail?" + q)).id, 0) << q;
  }
}

TEST_F(ResolveLinkTest, ACouponLandingItemTheServiceDoesNotKnowKeepsOnlyItsId) {
  std::string link =
      Url("coupon-landing", "/coupon/edetail?activityId=" + LandingActivity(1) + "&itemId=4242");
  TAuction result = Resolve(link);
  EXPECT_EQ(result.id, 4242);
  EXPECT_EQ(result.title, "");
  EXPECT_TRUE(result.coupons.empty());
}

TEST_F(ResolveLinkTest, GetItemInfoLeavesMinusOneWhenNoItemCameBack) {
  TAuction result;
  client_.GetItemInfo(result, 4242);
  EXPECT_EQ(result.id, -1);

  // The service unreachable: its error box, and no item.
  BuildSettings saved = settings_;
  BuildSettings down = saved;
  down.serviceHost = Sim().UnusedAddress();
  settings_ = down;
  TAuction none;
  client_.GetItemInfo(none, kDressItem);
  settings_ = saved;
  EXPECT_EQ(none.id, -1);
  EXPECT_EQ(boxes_.shown.size(), 1u);
}

}  // namespace
}  // namespace ravonde::testing
