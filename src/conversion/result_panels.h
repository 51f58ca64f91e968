#pragma once

#include <cstddef>

#include "alimama/records.h"
#include "conversion/conversion_page.h"

namespace ravonde {

// Background of a panel by the number of panels already in the result area: even and odd
// alternate.
inline constexpr PanelColour kPanelEven{0xF2, 0xEE, 0xFF};
inline constexpr PanelColour kPanelOdd{0xFF, 0xFF, 0xD9};
// A coupon with none left, and one with few (at most kFewCoupons) left.
inline constexpr PanelColour kPanelUsedUp{0xFF, 0x00, 0x00};
inline constexpr PanelColour kPanelUsedUpText{0xFF, 0xFF, 0xFF};
inline constexpr PanelColour kPanelFewLeft{0xFF, 0xFF, 0x00};
inline constexpr int kFewCoupons = 30;

// The panel of a coupon: its title, its condition, and the coupons left with the last day.
ResultPanel CouponPanel(const TCoupon& coupon, size_t panelsBefore);
// The panel of a product: its title and its price.
ResultPanel ProductPanel(const TAuction& product, size_t panelsBefore);

}  // namespace ravonde
