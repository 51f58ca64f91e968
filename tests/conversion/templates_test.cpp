/*
 * Checks how a content template becomes text. Values are first gathered from a search product or a
 * coupon library item, then RenderTemplate puts them in place of the "[!...!]" marks. Its first
 * flag tells whether coupon blocks are kept and coupon marks filled; the second matters for
 * "[!couponlink!]", which stays as written when the flag is false. The last test also covers
 * SetQuickAuction, which copies a library item into a product.
 */
#include "conversion/templates.h"

#include <gtest/gtest.h>

#include <string>

#include "base/build_settings.h"
#include "base/codepage.h"
#include "store/user_settings.h"

namespace ravonde {
namespace {

// The text must be a valid amount, as the result of Parse is dereferenced without a check.
Currency Yuan(const char* text) {
  return *Currency::Parse(text);
}

TAuction SearchProduct() {
  TAuction product;
  product.id = 123;
  product.title = Ansi("夏季新款连衣裙");
  product.pictUrl = "http://img.example/p.jpg";
  product.price = Yuan("29.90");
  return product;
}

// Settings whose product page host is the test's own.
const BuildSettings& Build() {
  // Built on the first call and kept until the program ends, so the returned reference stays
  // valid.
  static const BuildSettings settings = [] {
    BuildSettings s = DefaultBuildSettings();
    s.templateItemHost = "item.template.test";
    return s;
  }();
  return settings;
}

// Spells out the expected link with the test's own host, which shows that the host comes from the
// settings passed in.
std::string ProductPage(int64_t id) {
  return "https://item.template.test/item.htm?id=" + std::to_string(id);
}

TEST(RenderTemplate, FillsTheBuiltInTemplateForASearchProduct) {
  const TAuction product = SearchProduct();
  const std::string withoutCoupon = RenderTemplate(
      DefaultContentTemplate(), SearchTemplateValues(Build(), product, nullptr), false, true);
  EXPECT_EQ(AnsiToUtf8Text(withoutCoupon),
            "<img src=\"http://img.example/p.jpg\" /><br />夏季新款连衣裙<br />"
            "现在购买仅需【￥29.90元】！<br />下单：" +
                ProductPage(123));

  TCoupon coupon;
  coupon.title = Ansi("5元店铺优惠券");
  coupon.url = "https://shop.example/coupon.htm?activity_id=a";
  // The 5 in the caption is taken off the price: 29.90 - 5 = 24.90. The coupon's own url does not
  // show up in the expected text.
  const std::string withCoupon = RenderTemplate(
      DefaultContentTemplate(), SearchTemplateValues(Build(), product, &coupon), true, true);
  EXPECT_EQ(AnsiToUtf8Text(withCoupon),
            "<img src=\"http://img.example/p.jpg\" /><br />夏季新款连衣裙<br />"
            "现在购买仅需【￥24.90元】！<br />原价【￥29.90元】<br />领5元店铺优惠券后下单：" +
                ProductPage(123));
}

TEST(RenderTemplate, CouponValueIsTheFirstNumberBeforeYuan) {
  // The number must stand directly before "元" and be a single amount: "10 元" and "1.2.3元" give 0.
  // In "第2张半价 3元" the 2 is passed over because no "元" follows it, and "满99元减10元" gives 99, the
  // first match, not the reduction.
  struct Case {
    const char* caption;
    const char* value;
  } cases[] = {
      {"5元优惠券", "5"}, {"满99元减10元", "99"}, {"满减券：减2.5元", "2.5"}, {"无门槛券", "0"},
      {"10 元", "0"},     {"1.2.3元", "0"},       {"第2张半价 3元", "3"},     {"", "0"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(CouponValueFromCaption(Ansi(c.caption)), Yuan(c.value)) << c.caption;
  }

  // The price is the real price less the value; no lower bound.
  TAuction product = SearchProduct();
  TCoupon coupon;
  coupon.title = Ansi("50元大额券");
  const std::string price = RenderTemplate(
      "[!price!]|[!realprice!]", SearchTemplateValues(Build(), product, &coupon), true, true);
  // 29.90 - 50 = -20.10 is printed as it is.
  EXPECT_EQ(price, "-20.10|29.90");
  // A caption without a number counts as 0, so the price stays at 29.90.
  coupon.title = Ansi("优惠券");
  EXPECT_EQ(
      RenderTemplate("[!price!]", SearchTemplateValues(Build(), product, &coupon), true, true),
      "29.90");
}

TEST(RenderTemplate, CouponBlocksPlaceholdersAndOrder) {
  TemplateValues values;
  // The title itself contains a price mark. It comes out as T7.00 or T10.00 only if titles are
  // filled in before prices, so swapping those steps would break this test.
  values.title = "T[!price!]";
  values.price = Yuan("10");
  values.couponValue = Yuan("3");
  values.couponCaption = "C";
  values.couponLink = "L";
  values.link = "K";
  values.picture = "P";
  // Two blocks with text between them: a greedy match would also remove what lies between. The
  // "\\n" is a backslash and an n in the template, rendered as "<br />", and "[!PRICE!]" stays
  // because marks are case-sensitive.
  const std::string tmpl =
      "[!couponbox!]a[!coupon!]\\nb[!/couponbox!]|[!couponlink!]|[!coupon!]|"
      "[!couponbox!]c[!/couponbox!]|[!title!]|[!link!]|[!pic!]|[!PRICE!]";

  // Without a coupon each block goes (lazily, line breaks included), other coupon
  // placeholders stay, and the value of "[!title!]" is filled by the later step.
  EXPECT_EQ(RenderTemplate(tmpl, values, false, true),
            "|[!couponlink!]|[!coupon!]||T10.00|K|<img src=\"P\" />|[!PRICE!]");
  // With the coupon the price is 10 - 3 = 7.00; without it the coupon value was ignored.
  EXPECT_EQ(RenderTemplate(tmpl, values, true, true),
            "aC<br />b|L|C|c|T7.00|K|<img src=\"P\" />|[!PRICE!]");
  EXPECT_EQ(RenderTemplate(tmpl, values, true, false),
            "aC<br />b|[!couponlink!]|C|c|T7.00|K|<img src=\"P\" />|[!PRICE!]");
}

TEST(RenderTemplate, CouponLibraryItem) {
  TGoodCoupon item;
  item.id = 77;
  item.title = Ansi("加厚收纳盒");
  item.image = "http://img.example/77.png";
  item.price = Yuan("39.5");
  item.couponPrice = Yuan("10");
  item.rate = Yuan("20.5");
  item.URL = "https://detail.example/item.htm?id=77&spm=x";

  const TemplateValues values = LibraryTemplateValues(item);
  // The caption is made from the coupon price, and the link is taken over with its whole query.
  EXPECT_EQ(AnsiToUtf8Text(RenderTemplate(
                "[!coupon!]|[!price!]|[!realprice!]|[!link!]|[!couponlink!]", values, true, false)),
            "10元优惠券|29.50|39.50|https://detail.example/item.htm?id=77&spm=x|[!couponlink!]");
  // The caption rounds the value to whole yuan.
  item.couponPrice = Yuan("2.5");
  // A half goes up: 2.5 gives 3, not the even 2.
  EXPECT_EQ(AnsiToUtf8Text(LibraryTemplateValues(item).couponCaption), "3元优惠券");
  item.couponPrice = Yuan("2.49");
  EXPECT_EQ(AnsiToUtf8Text(LibraryTemplateValues(item).couponCaption), "2元优惠券");

  TAuction quick;
  // These three fields have no source in the item. They get values other than the defaults so that
  // a reset of the whole product would be noticed.
  quick.landingUrl = "kept";
  quick.sellerId = 9;
  quick.couponRemain = 4;
  SetQuickAuction(quick, item);
  EXPECT_EQ(quick.id, 77);
  EXPECT_EQ(quick.title, item.title);
  EXPECT_EQ(quick.pictUrl, item.image);
  EXPECT_EQ(quick.price, Yuan("39.5"));
  EXPECT_EQ(quick.endRate, Yuan("20.5"));
  EXPECT_EQ(quick.landingUrl, "kept");
  EXPECT_EQ(quick.sellerId, 9);
  EXPECT_EQ(quick.couponRemain, 4);
}

}  // namespace
}  // namespace ravonde
