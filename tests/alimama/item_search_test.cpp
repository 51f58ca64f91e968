// Product search through the service's "auction" command, on the test catalogue.
#include <gtest/gtest.h>

#include "base/codepage.h"
#include "base/date_time.h"
#include "links_fixture.h"

namespace ravonde::testing {
namespace {

// Searches the test catalogue through the client and compares the product records with what the
// catalogue holds. Search is the common way in: it converts the keyword and passes on page,
// minimum rate and coupon filter. The last test calls SearchItems directly, because it needs a
// list that is already filled.
class ItemSearchTest : public LinksTest {
 protected:
  TAuctions Search(const std::string& keyword, int page = 1, int minRate = 0,
                   bool couponOnly = false) {
    TAuctions list;
    client_.SearchItems(Ansi(keyword), page, minRate, couponOnly, list);
    return list;
  }
};

TEST_F(ItemSearchTest, ProductsComeWithTheirRatesShopTypeAndCoupons) {
  TAuctions list = Search("搜索样品");
  ASSERT_EQ(list.size(), 3u);

  const TAuction& mall = list[0];
  EXPECT_EQ(mall.id, 540000000001);
  EXPECT_EQ(mall.title, Ansi("搜索样品 天猫款")) << "blanks and control characters trimmed";
  // Prices and rates are in ten-thousandths: 99.9 becomes 999000 units and 20.5 becomes 205000.
  EXPECT_EQ(mall.price, Currency::FromUnits(999000));
  EXPECT_EQ(mall.pubRate, Currency::FromUnits(205000));
  EXPECT_EQ(mall.comRate, Currency::FromInteger(21));
  EXPECT_EQ(mall.qqRate, Currency::FromUnits(225000));
  EXPECT_EQ(mall.sellerId, 2200000001);
  EXPECT_EQ(mall.shopType, 2);  // userType 1
  EXPECT_TRUE(mall.url.ends_with("/item.htm?id=540000000001")) << mall.url;
  EXPECT_TRUE(mall.pictUrl.ends_with("/images/540000000001.png")) << mall.pictUrl;
  ASSERT_EQ(mall.coupons.size(), 1u);
  const TCoupon& k = mall.coupons[0];
  // The 40-character id is cut to 32, in the coupon and in its page address.
  EXPECT_EQ(k.id, "c0ff0000000000000000000000000001");
  // The coupon takes the seller of its product, 2200000001. The catalogue's coupon entry names
  // 2201000001 as its shop, and that number must not appear here.
  EXPECT_EQ(k.seller, 2200000001);
  EXPECT_EQ(k.title, Ansi("5元店铺优惠券"));
  EXPECT_EQ(k.memo, Ansi("满50元减5元"));
  EXPECT_EQ(k.surplus, 120);
  EXPECT_EQ(k.start, EncodeDateTime({2024, 5, 1}));
  // The catalogue writes this date as "2030-6-9", so months and days of one digit have to be
  // understood.
  EXPECT_EQ(k.end, EncodeDateTime({2030, 6, 9}));
  EXPECT_EQ(k.url, "https://" + Sim().Host("mobile-shop") +
                       "/shop/coupon.htm?activity_id=c0ff0000000000000000000000000001"
                       "&seller_id=2200000001");

  // Without comrate and qqrate: 0, not the product before's.
  const TAuction& taobao = list[1];
  EXPECT_EQ(taobao.id, 540000000002);
  EXPECT_EQ(taobao.shopType, 1);  // userType 0
  EXPECT_EQ(taobao.comRate, Currency{});
  EXPECT_EQ(taobao.qqRate, Currency{});
  EXPECT_EQ(taobao.pubRate, Currency::FromInteger(10));
  EXPECT_TRUE(taobao.coupons.empty());

  const TAuction& other = list[2];
  EXPECT_EQ(other.shopType, 0);  // userType 5
  ASSERT_EQ(other.coupons.size(), 1u);
  // Dates that are not dates: 0.
  EXPECT_EQ(other.coupons[0].start, 0);
  EXPECT_EQ(other.coupons[0].end, 0);
}

TEST_F(ItemSearchTest, MinimumRateAndCouponOnlyNarrowTheSearch) {
  // The three products have rates of 20.5, 10 and 12, so a minimum of 15 leaves just the first.
  TAuctions rated = Search("搜索样品", 1, 15);
  ASSERT_EQ(rated.size(), 1u);
  EXPECT_EQ(rated[0].id, 540000000001);
  TAuctions withCoupon = Search("搜索样品", 1, 0, true);
  ASSERT_EQ(withCoupon.size(), 2u);
  EXPECT_EQ(withCoupon[0].id, 540000000001);
  EXPECT_EQ(withCoupon[1].id, 540000000003);
}

// 45 products match: pages of 40 give 40 and then 5, whatever page is asked.
TEST_F(ItemSearchTest, PagesHoldFortyProducts) {
  TAuctions first = Search("批量商品");
  ASSERT_EQ(first.size(), 40u);
  EXPECT_EQ(first.front().id, 550000000001);
  TAuctions second = Search("批量商品", 2);
  ASSERT_EQ(second.size(), 5u);
  // Ids run from 550000000001 in catalogue order, so the second page starts with the 41st product.
  EXPECT_EQ(second.front().id, 550000000041);
  EXPECT_TRUE(Search("批量商品", 3).empty());
}

TEST_F(ItemSearchTest, NoReplyGivesAnEmptyList) {
  // The list is filled first, so that the failed search must empty it and cannot pass by leaving
  // it alone.
  TAuctions list = Search("批量商品");
  ASSERT_FALSE(list.empty());
  BuildSettings saved = settings_;
  BuildSettings down = saved;
  down.serviceHost = Sim().UnusedAddress();
  settings_ = down;
  client_.SearchItems(Ansi("批量商品"), 1, 0, false, list);
  // The working address is restored before the checks, because the search further down has to
  // reach the service again.
  settings_ = saved;
  EXPECT_TRUE(list.empty());
  EXPECT_EQ(boxes_.shown.size(), 1u);

  // A refusal of the service (a page below 1) has no items either.
  boxes_.shown.clear();
  // The refusal is an answer from the service, so unlike the unreachable host above it shows no
  // box.
  EXPECT_TRUE(Search("批量商品", 0).empty());
  EXPECT_TRUE(boxes_.shown.empty());
}

}  // namespace
}  // namespace ravonde::testing
