/*
 * Turns a coupon or a product into a ResultPanel: a kind, a height, colours and labels at fixed
 * positions. Both builders start from the background that alternates with the number of panels
 * before them, and a coupon's stock may then override it. Nothing is kept between calls, so the
 * caller has to pass the right count.
 */
#include "conversion/result_panels.h"

#include "base/codepage.h"
#include "base/text_helpers.h"
#include "conversion/text_steps.h"

namespace ravonde {
namespace {

constexpr int kCouponPanelHeight = 82;
constexpr int kProductPanelHeight = 60;
constexpr int kTitleWidth = 290;

PanelColour Alternating(size_t panelsBefore) {
  return panelsBefore % 2 == 0 ? kPanelEven : kPanelOdd;
}

}  // namespace

ResultPanel CouponPanel(const TCoupon& coupon, size_t panelsBefore) {
  ResultPanel panel;
  panel.kind = ResultPanel::Kind::kCoupon;
  panel.height = kCouponPanelHeight;
  panel.colour = Alternating(panelsBefore);
  // The used-up test has to come first, since 0 would also pass the second one. A surplus of 30
  // still gets the few-left background, with the text colour untouched; 31 keeps the alternating
  // one.
  if (coupon.surplus < 1) {
    panel.colour = kPanelUsedUp;
    panel.textColour = kPanelUsedUpText;
  } else if (coupon.surplus <= kFewCoupons) {
    panel.colour = kPanelFewLeft;
  }
  panel.labels.push_back({8, 8, kTitleWidth, std::string(Trim(coupon.title))});
  panel.labels.push_back({8, 30, 0, coupon.memo});
  panel.labels.push_back({8, 52, 0,
                          Ansi("剩余 ") + std::to_string(coupon.surplus) + Ansi(" 张 有效期至") +
                              ShortDateText(coupon.end)});
  return panel;
}

ResultPanel ProductPanel(const TAuction& product, size_t panelsBefore) {
  ResultPanel panel;
  panel.kind = ResultPanel::Kind::kProduct;
  panel.height = kProductPanelHeight;
  panel.colour = Alternating(panelsBefore);
  panel.labels.push_back({8, 8, kTitleWidth, product.title});
  panel.labels.push_back(
      {8, 30, 0, Ansi("单价: ") + ShortestAmountText(product.price) + Ansi("元")});
  return panel;
}

}  // namespace ravonde
