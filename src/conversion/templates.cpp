/*
 * Fills the user's content template from a flat set of values, which one function builds from a
 * search product and another from a coupon library item. Rendering is plain text substitution in a
 * fixed order, with the coupon parts settled first. The caller's couponPresent must agree with the
 * values: it decides whether the coupon blocks stay and whether the coupon's value comes off the
 * price.
 */
#include "conversion/templates.h"

#include "base/build_settings.h"
#include "base/codepage.h"
#include "base/regex.h"
#include "base/text_helpers.h"
#include "conversion/text_steps.h"

namespace ravonde {
namespace {

// "%.0f" of an amount: whole units, halves away from zero.
std::string WholeAmountText(Currency amount) {
  // Integer division cuts towards zero, so half a unit is added to the magnitude and the sign put
  // back afterwards. With a scale of 10000, 25000 units become 30000 / 10000 = 3, and -25000 units
  // give -3.
  const int64_t half = Currency::kScale / 2;
  const int64_t whole = amount.units < 0 ? -((-amount.units + half) / Currency::kScale)
                                         : (amount.units + half) / Currency::kScale;
  return std::to_string(whole);
}

}  // namespace

std::string RenderTemplate(const std::string& templateText, const TemplateValues& values,
                           bool couponPresent, bool replaceCouponLink) {
  std::string t = templateText;
  if (couponPresent) {
    if (replaceCouponLink) t = ReplaceAll(t, "[!couponlink!]", values.couponLink);
    t = ReplaceAll(t, "[!coupon!]", values.couponCaption);
    t = ReplaceAll(t, "[!couponbox!]", "");
    t = ReplaceAll(t, "[!/couponbox!]", "");
  } else {
    // The match is non-greedy, so each block ends at its own closing marker; a greedy one would
    // also swallow the text between two blocks.
    t = RegexReplace(t, R"((\[!couponbox!\].*?\[!/couponbox!\]))", "");
  }
  // Without a coupon nothing is taken off, whatever the values hold, and "[!price!]" equals
  // "[!realprice!]".
  const Currency couponValue = couponPresent ? values.couponValue : Currency{};
  t = ReplaceAll(t, "[!pic!]", "<img src=\"" + values.picture + "\" />");
  t = ReplaceAll(t, "[!title!]", values.title);
  t = ReplaceAll(t, "[!price!]", (values.price - couponValue).ToText());
  t = ReplaceAll(t, "[!realprice!]", values.price.ToText());
  t = ReplaceAll(t, "[!link!]", values.link);
  return ReplaceAll(t, "\\n", "<br />");
}

Currency CouponValueFromCaption(const std::string& caption) {
  // Group 1 is the number without the "元": "10.5元" gives "10.5". A number that Parse refuses
  // counts as 0.
  const std::string number = RegexMatch(caption, R"((\d+(\.\d+)*)元)", 1);
  return Currency::Parse(number).value_or(Currency{});
}

std::string ProductPageAddress(const BuildSettings& settings, int64_t itemId) {
  return "https://" + settings.templateItemHost + "/item.htm?id=" + std::to_string(itemId);
}

TemplateValues SearchTemplateValues(const BuildSettings& settings, const TAuction& product,
                                    const TCoupon* coupon) {
  TemplateValues values;
  values.picture = product.pictUrl;
  values.title = product.title;
  values.price = product.price;
  // Without a coupon its fields keep their defaults, which suits a rendering with couponPresent
  // false.
  if (coupon != nullptr) {
    values.couponValue = CouponValueFromCaption(coupon->title);
    values.couponCaption = coupon->title;
    values.couponLink = coupon->url;
  }
  values.link = ProductPageAddress(settings, product.id);
  return values;
}

TemplateValues LibraryTemplateValues(const TGoodCoupon& item) {
  TemplateValues values;
  values.picture = item.image;
  values.title = item.title;
  values.price = item.price;
  values.couponValue = item.couponPrice;
  // Only the caption is rounded; couponValue above stays exact for the price.
  values.couponCaption = WholeAmountText(item.couponPrice) + Ansi("元优惠券");
  values.link = item.URL;
  return values;
}

void SetQuickAuction(TAuction& quick, const TGoodCoupon& item) {
  quick.id = item.id;
  quick.title = item.title;
  quick.pictUrl = item.image;
  quick.price = item.price;
  quick.endRate = item.rate;
}

}  // namespace ravonde
