#pragma once

#include <cstdint>
#include <string>

#include "alimama/records.h"
#include "base/currency.h"
#include "store/good_coupons.h"

namespace ravonde {

// What a content template is filled with. Texts are ANSI text.
struct TemplateValues {
  std::string picture;  // picture address
  std::string title;
  Currency price;        // before the coupon
  Currency couponValue;  // taken off the price when a coupon is present
  std::string couponCaption;
  std::string couponLink;
  std::string link;  // the product link
};

// Fills a template: "[!pic!]" an img element, "[!title!]", "[!price!]" (the price after the
// coupon, two decimals), "[!realprice!]", "[!link!]", and, with a coupon, "[!coupon!]",
// "[!couponlink!]" (only when replaceCouponLink) and the markers of the "[!couponbox!]" blocks;
// without a coupon those blocks go as a whole. "\n" (backslash, n) becomes "<br />". The
// replacements run in that order on every occurrence, so a value holding a later placeholder
// is filled too.
std::string RenderTemplate(const std::string& templateText, const TemplateValues& values,
                           bool couponPresent, bool replaceCouponLink);

// The coupon's value from its caption: the first number followed by "元" ("满99元减10元" gives
// 99); 0 when there is none.
Currency CouponValueFromCaption(const std::string& caption);

// The public product page of an item: https://<product page host>/item.htm?id=<id>.
std::string ProductPageAddress(const BuildSettings& settings, int64_t itemId);

// The values of a product found by the search; coupon is the one chosen in the coupon box, or
// nullptr for "不使用优惠券".
TemplateValues SearchTemplateValues(const BuildSettings& settings, const TAuction& product,
                                    const TCoupon* coupon);
// The values of a coupon library item, which always has its coupon ("%.0f元优惠券").
TemplateValues LibraryTemplateValues(const TGoodCoupon& item);

// QuickAuction from a coupon library item: id, title, picture, price and rate; the other
// fields keep what they held.
void SetQuickAuction(TAuction& quick, const TGoodCoupon& item);

}  // namespace ravonde
