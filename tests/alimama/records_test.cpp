/*
 * Checks the plain records of the alimama code: what they hold before they are filled, and how the
 * coupon id, shop type and promotion id are formed. Each test stands alone, without network or
 * fixture. The id test runs one coupon through every way of setting its id, then reads it back as
 * text.
 */
#include "alimama/records.h"

#include <gtest/gtest.h>

#include <string>
#include <string_view>

namespace ravonde {
namespace {

// Exactly 32 characters, so one more would be cut and one fewer would not show the limit.
const std::string kId32 = "0123456789abcdef0123456789ABCDEF";

TEST(TCoupon, IdKeepsAtMost32Characters) {
  const std::string longer = kId32 + "tail";

  TCoupon assigned;
  assigned.id = longer;
  EXPECT_EQ(assigned.id.str(), kId32);
  assigned.id = std::string_view(longer);
  EXPECT_EQ(assigned.id.str(), kId32);
  // The temporary string is gone after this statement, so the next check holds only if the id took
  // its own characters.
  assigned.id = (kId32 + "more").c_str();
  EXPECT_EQ(assigned.id.str(), kId32);

  // Designated initializers need TCoupon to stay an aggregate with id declared before seller.
  TCoupon built{.id = longer, .seller = 5};
  EXPECT_EQ(built.id.str(), kId32);
  EXPECT_EQ(built.seller, 5);

  TCoupon copy = built;
  EXPECT_EQ(copy.id, kId32);

  assigned.id = "abc";
  EXPECT_EQ(assigned.id, "abc");
  const std::string& asText = assigned.id;
  EXPECT_EQ(asText, "abc");
}

TEST(Records, StartZeroFilled) {
  // Declared without braces, so the zeros must come from the record itself and not from the
  // initialization here.
  TAuction auction;
  EXPECT_EQ(auction.id, 0);
  EXPECT_TRUE(auction.url.empty() && auction.landingUrl.empty() && auction.pictUrl.empty() &&
              auction.title.empty());
  EXPECT_EQ(auction.pubRate.units, 0);
  EXPECT_EQ(auction.qqRate.units, 0);
  EXPECT_EQ(auction.price.units, 0);
  EXPECT_EQ(auction.comRate.units, 0);
  EXPECT_EQ(auction.endRate.units, 0);
  EXPECT_EQ(auction.couponRemain, 0);
  EXPECT_EQ(auction.sellerId, 0);
  EXPECT_TRUE(auction.coupons.empty());
  EXPECT_EQ(auction.shopType, 0);

  TCoupon coupon;
  EXPECT_TRUE(coupon.id.empty());
  EXPECT_EQ(coupon.seller, 0);
  EXPECT_EQ(coupon.surplus, 0);
  EXPECT_EQ(coupon.start, 0.0);
  EXPECT_EQ(coupon.end, 0.0);
  EXPECT_TRUE(coupon.title.empty() && coupon.memo.empty() && coupon.url.empty());

  TLink link;
  EXPECT_TRUE(link.clickUrl.empty() && link.shortLinkUrl.empty() && link.taoToken.empty() &&
              link.url.empty());
  EXPECT_EQ(link.rate.units, 0);

  TPayment payment;
  EXPECT_EQ(payment.auctionNum, 0);
  EXPECT_EQ(payment.createTime, 0.0);
  EXPECT_EQ(payment.earningTime, 0.0);
  EXPECT_EQ(payment.fee.units, 0);
  EXPECT_EQ(payment.payStatus, 0);
  EXPECT_EQ(payment.realPayFee.units, 0);
  EXPECT_EQ(payment.taobaoTradeParentId, 0);
  EXPECT_EQ(payment.totalAlipayFee.units, 0);

  TAdZone zone;
  EXPECT_EQ(zone.id, 0);
  EXPECT_TRUE(zone.name.empty() && zone.locs.empty());
  EXPECT_EQ(TAdLoc{}.id, 0);
}

TEST(Records, ShopTypeFromUserType) {
  EXPECT_EQ(ShopTypeFromUserType(0), 1);
  EXPECT_EQ(ShopTypeFromUserType(1), 2);
  EXPECT_EQ(ShopTypeFromUserType(2), 0);
  EXPECT_EQ(ShopTypeFromUserType(-1), 0);
}

TEST(Records, PromotionId) {
  EXPECT_EQ(PromotionId(12345, 678, 91011), "mm_12345_678_91011");
  // The smallest int is written as a subtraction because 2147483648 does not fit an int before the
  // minus applies.
  EXPECT_EQ(PromotionId(-2147483647 - 1, 0, -1), "mm_-2147483648_0_-1");
}

}  // namespace
}  // namespace ravonde
