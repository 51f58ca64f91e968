/*
 * Checks the panels built for coupons and products by comparing colours, heights and labels
 * exactly. Both builders take the item and the number of panels already there, so they can be
 * tested without a page. That number picks between the two alternating backgrounds, but a coupon
 * that has run low or run out gets its own colour instead.
 */
#include "conversion/result_panels.h"

#include <gtest/gtest.h>

#include "base/codepage.h"

namespace ravonde {
namespace {

TEST(ResultPanels, CouponPanelColoursAndTexts) {
  TCoupon coupon;
  coupon.title = Ansi("  5元店铺优惠券 \r\n");
  coupon.memo = Ansi("满50元减5元");
  coupon.end = EncodeDateTime({2030, 12, 31, 0, 0, 0, 0});

  // The cases sit on the limits: 0 or less is used up, 1 to 30 is few left, and from 31 the panel
  // count decides, so 31 with one panel before it is odd.
  struct Case {
    int32_t surplus;
    size_t panelsBefore;
    PanelColour colour;
    bool whiteText;
  } cases[] = {
      {0, 0, kPanelUsedUp, true},    {-3, 1, kPanelUsedUp, true}, {1, 0, kPanelFewLeft, false},
      {30, 1, kPanelFewLeft, false}, {31, 0, kPanelEven, false},  {31, 1, kPanelOdd, false},
      {999, 2, kPanelEven, false},
  };
  for (const Case& c : cases) {
    coupon.surplus = c.surplus;
    const ResultPanel panel = CouponPanel(coupon, c.panelsBefore);
    EXPECT_EQ(panel.colour, c.colour) << c.surplus << " " << c.panelsBefore;
    EXPECT_EQ(panel.textColour.has_value(), c.whiteText) << c.surplus;
    if (c.whiteText) {
      EXPECT_EQ(*panel.textColour, (PanelColour{0xFF, 0xFF, 0xFF}));
    }
  }

  coupon.surplus = 120;
  const ResultPanel panel = CouponPanel(coupon, 0);
  EXPECT_EQ(panel.kind, ResultPanel::Kind::kCoupon);
  EXPECT_EQ(panel.height, 82);
  ASSERT_EQ(panel.labels.size(), 3u);
  // The blanks and the line break around the title are gone.
  EXPECT_EQ(panel.labels[0], (PanelLabel{8, 8, 290, Ansi("5元店铺优惠券")}));
  EXPECT_EQ(panel.labels[1], (PanelLabel{8, 30, 0, Ansi("满50元减5元")}));
  EXPECT_EQ(panel.labels[2], (PanelLabel{8, 52, 0, Ansi("剩余 120 张 有效期至2030/12/31")}));
}

TEST(ResultPanels, ProductPanel) {
  TAuction product;
  product.title = Ansi("春季爆款跑步鞋 运动");
  product.price = *Currency::Parse("129.90");
  for (size_t before : {0u, 1u}) {
    const ResultPanel panel = ProductPanel(product, before);
    EXPECT_EQ(panel.kind, ResultPanel::Kind::kProduct);
    EXPECT_EQ(panel.height, 60);
    EXPECT_EQ(panel.colour, before == 0 ? kPanelEven : kPanelOdd);
    EXPECT_FALSE(panel.textColour.has_value());
    ASSERT_EQ(panel.labels.size(), 2u);
    EXPECT_EQ(panel.labels[0], (PanelLabel{8, 8, 290, product.title}));
    // 129.90 loses its closing zero here.
    EXPECT_EQ(panel.labels[1], (PanelLabel{8, 30, 0, Ansi("单价: 129.9元")}));
  }
}

}  // namespace
}  // namespace ravonde
