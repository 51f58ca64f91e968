// Shop coupon pages and coupon landing data with the two-in-one link.
#include <gtest/gtest.h>

#include <cmath>

#include "base/date_time.h"
#include "base/codepage.h"
#include "links_fixture.h"

namespace ravonde::testing {
namespace {

using nlohmann::json;

// Checks the two ways of reading a coupon: GetShopCoupon, which parses a shop's coupon page, and
// GetCouponInfo, which reads landing data into a product record and builds its link. They treat
// failure differently. GetShopCoupon resets the caller's coupon and still sets id and seller,
// while GetCouponInfo returns false and leaves the record untouched. Most tests take numbered
// simulator pages or scripted replies, then check the logged request as well as the result.
class CouponDetailsTest : public LinksTest {};

// Gives midnight of the day, a whole number, so the expected dates can be compared exactly.
DateTime Day(int year, int month, int day) {
  return EncodeDateTime({year, month, day});
}

TEST_F(CouponDetailsTest, ShopCouponPagesGiveTitleMemoCountAndDates) {
  struct Case {
    int page;
    std::string title;  // UTF-8
    std::string memo;
    int surplus;
    DateTime start;
    DateTime end;  // -1: yesterday at this time
  };
  // Pages 3 and 6 both end up without a usable date but differ in the result: the expired page
  // gets yesterday as its end, while page 6, with 7 coupons left, keeps 0 for both dates.
  const Case cases[] = {
      {1, "5元店铺优惠券", "单笔满49元可用", 88, Day(2024, 5, 1), Day(2030, 6, 30)},
      // Expired, with an end date: the date of the page wins.
      {2, "8元店铺优惠券", "单笔满59元可用", 0, Day(2023, 1, 1), Day(2023, 12, 31)},
      // Expired without dates: yesterday.
      {3, "3元店铺优惠券", "单笔满29元可用", 0, 0, -1},
      {4, "20元店铺优惠券", "单笔满199元可用", 0, Day(2024, 5, 1), Day(2030, 6, 30)},
      // Dates written with one digit.
      {5, "6元店铺优惠券", "单笔满66元可用", 12, Day(2024, 5, 1), Day(2030, 6, 9)},
      // Dates that are no days of the calendar are not taken.
      {6, "7元店铺优惠券", "单笔满77元可用", 7, 0, 0},
  };
  for (const Case& c : cases) {
    TCoupon coupon;
    coupon.start = coupon.end = 12345;  // reset by the call
    // The clock is read on both sides of the call because the end of an expired coupon is taken
    // from the current time. A call made between 10:00:00 and 10:00:02 must give an end between
    // those times yesterday; 1 is one day in a DateTime.
    DateTime before = NowLocal();
    client_.GetShopCoupon(ShopActivity(c.page), coupon, 2200000002);
    DateTime after = NowLocal();
    EXPECT_EQ(coupon.id, ShopActivity(c.page));
    // This seller id is above 2147483647, so a signed 32-bit field could not hold it.
    EXPECT_EQ(coupon.seller, 2200000002);
    EXPECT_EQ(coupon.title, Ansi(c.title)) << c.page;
    EXPECT_EQ(coupon.memo, Ansi(c.memo)) << c.page;
    EXPECT_EQ(coupon.surplus, c.surplus) << c.page;
    EXPECT_EQ(coupon.start, c.start) << c.page;
    if (c.end == -1) {
      EXPECT_GE(coupon.end, before - 1) << c.page;
      EXPECT_LE(coupon.end, after - 1) << c.page;
      // The whole part of a DateTime is the day and the fraction is the time, so a value equal to
      // its floor would be midnight and the time of day would have been lost.
      EXPECT_NE(coupon.end, std::floor(coupon.end)) << "a date-time, not a date";
    } else {
      EXPECT_EQ(coupon.end, c.end) << c.page;
    }
  }
}

TEST_F(CouponDetailsTest, TheShopCouponAddressCarriesTheWholeIdWhileTheCouponKeeps32) {
  // Eight characters more than the coupon keeps. The request must carry all of them, while the
  // coupon's id drops them.
  const std::string longId = ShopActivity(1) + "EXTRA123";
  TCoupon coupon;
  client_.GetShopCoupon(longId, coupon, 77);
  EXPECT_EQ(coupon.id, ShopActivity(1));
  auto sent = Sim().Requests("mobile-shop", "/shop/coupon.htm");
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(sent[0]["scheme"], "https");
  // No cookie, so an empty token; the GET additions in their order.
  std::string query = sent[0]["query"];
  // The query is checked up to "t=" and from the token on, since the value between them is not
  // fixed by the test.
  EXPECT_TRUE(query.starts_with("activity_id=" + longId + "&seller_id=77&t=")) << query;
  EXPECT_TRUE(query.ends_with("&_tb_token_=&_input_charset=utf-8&pvid=")) << query;
}

TEST_F(CouponDetailsTest, AShopCouponPageThatCannotBeReadGivesAnEmptyCoupon) {
  Sim().Script("mobile-shop", "/shop/coupon.htm", json::array({{{"status", 500}}}));
  TCoupon coupon;
  // Old values are planted in the fields so that one the failed call forgets to reset shows up.
  // The id and the seller come from the arguments and are set without a page.
  coupon.title = "old";
  coupon.surplus = 5;
  coupon.start = coupon.end = 9;
  client_.GetShopCoupon(ShopActivity(1), coupon, 12);
  EXPECT_EQ(coupon.id, ShopActivity(1));
  EXPECT_EQ(coupon.seller, 12);
  EXPECT_EQ(coupon.title, "");
  EXPECT_EQ(coupon.memo, "");
  EXPECT_EQ(coupon.surplus, 0);
  EXPECT_EQ(coupon.start, 0);
  EXPECT_EQ(coupon.end, 0);
}

TEST_F(CouponDetailsTest, CouponLandingDataGivesTheItemTheCouponAndTheTwoInOneLink) {
  struct Case {
    int activity;
    bool bridge;
    std::string couponTitle;  // UTF-8; empty: no coupon
    std::string couponMemo;
  };
  // The amounts cover the ways a number reaches the title and memo: whole ones such as 5 and 49,
  // ones with two decimals such as 10.00 and 99.50, and one with a single decimal, 5.5.
  const Case cases[] = {
      {1, false, "5元优惠券", "单笔满49元可用"},
      {1, true, "5元优惠券", "单笔满49元可用"},
      {2, false, "10.00元优惠券", "单笔满99.50元可用"},
      {6, false, "5.5元优惠券", "单笔满100元可用"},
      // A null shop name matters only to link resolution.
      {3, false, "3元优惠券", "单笔满20元可用"},
      // retStatus 2: the item without a coupon.
      {4, false, "", ""},
  };
  for (const Case& c : cases) {
    // The log is emptied for each case, otherwise the check for exactly one request below would
    // count those of earlier cases.
    Sim().Reset();
    TAuction result;
    ASSERT_TRUE(client_.GetCouponInfo(LandingActivity(c.activity), result, kDressItem, c.bridge))
        << c.activity;
    EXPECT_EQ(result.id, kDressItem);
    EXPECT_EQ(result.title, Ansi("春季精选碎花连衣裙 女装"));
    // A Currency holds ten-thousandths, so 1649000 units are 164.9.
    EXPECT_EQ(result.price, Currency::FromUnits(1649000));
    EXPECT_EQ(result.pictUrl, Url("coupon-landing", "/img/560000000564.jpg"));
    // The link is put together from the activity id and the item id that were passed in. The
    // bridge flag shows up inverted in its last parameter: dx=0 with the bridge, dx=1 without.
    EXPECT_EQ(result.url, "https://" + Sim().Host("coupon-landing") +
                              "/coupon/edetail?activityId=" + LandingActivity(c.activity) +
                              "&itemId=560000000564&src=nolvi_com&dx=" + (c.bridge ? "0" : "1"));
    if (c.couponTitle.empty()) {
      EXPECT_TRUE(result.coupons.empty());
    } else {
      ASSERT_EQ(result.coupons.size(), 1u);
      const TCoupon& k = result.coupons[0];
      EXPECT_EQ(k.id, LandingActivity(c.activity));
      // Seller, surplus and both dates are the same in each case that has a coupon, whatever the
      // activity; just the id, title and memo differ.
      EXPECT_EQ(k.seller, 0);
      EXPECT_EQ(k.title, Ansi(c.couponTitle));
      EXPECT_EQ(k.memo, Ansi(c.couponMemo));
      EXPECT_EQ(k.surplus, 999);
      EXPECT_EQ(k.start, 0);
      EXPECT_EQ(k.end, kFarFuture);
    }
    auto sent = Sim().Requests("coupon-landing", "/cp/coupon");
    ASSERT_EQ(sent.size(), 1u);
    std::string query = sent[0]["query"];
    EXPECT_TRUE(
        query.starts_with("activityId=" + LandingActivity(c.activity) + "&itemId=560000000564&t="))
        << query;
    EXPECT_TRUE(query.ends_with("&_tb_token_=&_input_charset=utf-8&pvid=")) << query;
    // No cookie goes to this host, which fits the empty token in the query.
    EXPECT_EQ(LoggedHeader(sent[0], "Cookie"), "");
  }
}

TEST_F(CouponDetailsTest, ALongActivityIdIsCutInTheCouponOnly) {
  // The longer id has to survive in the request and in the link, and is shortened only in the
  // coupon record.
  const std::string longId = LandingActivity(1) + "ZZZZZZZZ";
  TAuction result;
  ASSERT_TRUE(client_.GetCouponInfo(longId, result, kNutsItem, false));
  ASSERT_EQ(result.coupons.size(), 1u);
  EXPECT_EQ(result.coupons[0].id, LandingActivity(1));
  EXPECT_NE(result.url.find("activityId=" + longId + "&itemId="), std::string::npos) << result.url;
  auto sent = Sim().Requests("coupon-landing", "/cp/coupon");
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_TRUE(sent[0]["query"].get<std::string>().starts_with("activityId=" + longId + "&"));
}

TEST_F(CouponDetailsTest, CouponLandingDataWithoutItemOrWithAnotherStatusLeavesTheRecord) {
  // The replies fail in different ways: no body, no JSON, no result, a status without an item, an
  // item without a status, and an item with status 1 or 3. Neither a status nor an item is enough
  // alone.
  const std::string replies[] = {
      "",
      "<html>busy</html>",
      R"({"success":true})",
      R"({"success":true,"result":{"retStatus":0,"amount":5,"startFee":9}})",
      R"({"success":true,"result":{"amount":5,"item":{"title":"x"}}})",
      R"({"success":true,"result":{"retStatus":1,"item":{"title":"x"}}})",
      R"({"success":true,"result":{"retStatus":3,"item":{"title":"x"}}})",
  };
  for (const std::string& body : replies) {
    Sim().Reset();
    // The script is set after Reset in each round, so that every reply is tried on a fresh
    // simulator.
    Sim().Script("coupon-landing", "/cp/coupon", json::array({{{"body", body}}}));
    TAuction result;
    // Title and link are filled in beforehand, so a partly written record would be noticed even
    // though the call returns false.
    result.title = "kept";
    result.url = "kept";
    EXPECT_FALSE(client_.GetCouponInfo(LandingActivity(1), result, kDressItem, false)) << body;
    EXPECT_EQ(result.id, 0) << body;
    EXPECT_EQ(result.title, "kept");
    EXPECT_EQ(result.url, "kept");
    EXPECT_TRUE(result.coupons.empty());
  }

  // The simulator's own failure (retStatus 1), and a host that keeps failing.
  Sim().Reset();
  // One record goes through both failing calls, so an id of 0 at the end shows that neither of
  // them wrote to it.
  TAuction result;
  EXPECT_FALSE(client_.GetCouponInfo(LandingActivity(5), result, kDressItem, false));
  Sim().Script("coupon-landing", "/cp/coupon", json::array({{{"status", 503}}}));
  EXPECT_FALSE(client_.GetCouponInfo(LandingActivity(1), result, kDressItem, false));
  EXPECT_EQ(result.id, 0);
}

TEST_F(CouponDetailsTest, RetStatusTwoGivesTheItemWithoutACouponWhateverTheAmounts) {
  // Activity 1 has a coupon in the table above. Here the status is overridden while amount and
  // startFee stay present, so a coupon built from the amounts alone would be caught.
  Sim().Scenario("coupon-landing", {{"retStatus", 2}, {"amount", 8}, {"startFee", 80}});
  TAuction result;
  ASSERT_TRUE(client_.GetCouponInfo(LandingActivity(1), result, kNutsItem, true));
  EXPECT_EQ(result.id, kNutsItem);
  EXPECT_EQ(result.title, Ansi("夏季爆款每日坚果 零食"));
  EXPECT_EQ(result.price, Currency::FromUnits(498000));
  EXPECT_TRUE(result.coupons.empty());
  EXPECT_TRUE(result.url.ends_with("&dx=0")) << result.url;
}

}  // namespace
}  // namespace ravonde::testing
