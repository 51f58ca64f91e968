// Whole conversions against the platform simulator and ravonde-service.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <string>
#include <vector>

#include "base/json.h"
#include "conversion/result_panels.h"
#include "conversion_fixture.h"
#include "service/service_session.h"

namespace ravonde::testing {
namespace {

using Lines = std::vector<std::string>;

class ConvedTest : public ConversionTest {
 protected:
  // What the log shows for the link at position i of n.
  static std::string Processing(size_t i, size_t n, const std::string& link) {
    return "(" + std::to_string(i) + "/" + std::to_string(n) + ")处理链接 " + U(link) + "。";
  }
  // The lines a product link adds after its "处理链接" line.
  Lines ProductLines(const CatalogueItem& product) {
    const std::string url = PromotionLink(product.id);
    return {"商品：" + U(product.title) + "。", "生成推广链接：" + U(url) + "。",
            "生成淘口令：" + U(Token(url, product.title, Picture(product.id))) + "。"};
  }
  // The text that replaces a product link with the settings of the test.
  std::string ProductReplacement(const CatalogueItem& product) {
    const std::string url = PromotionLink(product.id);
    const std::string token = Token(url, product.title, Picture(product.id));
    std::string replacement = url;
    if (!settings_.sl_2in1.empty()) {
      replacement = ShortLink(url, product.title, token, Picture(product.id));
    }
    if (settings_.useToken) replacement += " " + token;
    return replacement;
  }
  static Lines Concat(std::initializer_list<Lines> parts) {
    Lines all;
    for (const Lines& part : parts) all.insert(all.end(), part.begin(), part.end());
    return all;
  }
  static const Lines kOpening;
};

const Lines ConvedTest::kOpening = {"清理内容。", "正在获取链接……"};

TEST_F(ConvedTest, ForcedTwoInOneReplacesCouponAndProductByOneLink) {
  ScriptCouponPage({12});
  ScriptCouponLanding(true);
  const CatalogueItem& product = Product(0);
  const std::string coupon = CouponPageLink();
  const std::string item = ItemLink(product.id);
  const std::string third = OtherLink();
  settings_.sl_2in1.clear();
  const std::string text =
      A("领券：") + coupon + A("\r\n下单：") + item + A("\r\n更多：") + third + "\r\n";

  ASSERT_TRUE(pipeline_->Conved(text));

  const std::string two = TwoInOneLink(product.id);
  const std::string token = Token(two, product.title, Picture(product.id));
  EXPECT_EQ(U(rich_.GetText()),
            "领券： 【剩余12张】\r\n下单：" + U(two) + " " + U(token) + "\r\n更多：\r\n");
  EXPECT_EQ(TextPayload(), rich_.GetText() + '\0');
  // The third link is never resolved.
  EXPECT_TRUE(Sim().Requests("publisher", "/myunion.htm").empty());
  EXPECT_EQ(page_.LogLines(),
            Concat({kOpening,
                    {"发现 3 条链接。", Processing(1, 3, coupon), "优惠券：5元店铺优惠券。",
                     Processing(2, 3, item)},
                    ProductLines(product),
                    {"强制二合一……", "剔除无关链接 " + U(coupon), "生成二合一链接 " + U(two),
                     "剔除无关链接 " + U(third), "已复制到剪贴板。"}}));
  EXPECT_EQ(page_.log.front().level, kLogResult);
  EXPECT_EQ(page_.log[1].level, kLogFailure);  // "剔除无关链接" of the third link

  // The product is stored with the rate of its promotion link.
  std::vector<TextBoxRow> rows = library_->ListTexts();
  ASSERT_EQ(rows.size(), 1u);
  EXPECT_EQ(rows[0].auctionId, product.id);
  EXPECT_EQ(rows[0].auctionTitle, product.title);
  EXPECT_EQ(library_->LoadText(product.id), rich_.GetHtml());
  std::optional<Json> value = ReadJson(rows[0].value.value_or(""));
  ASSERT_TRUE(value.has_value());
  EXPECT_EQ(JsonCurrency(value->at("endRate")), product.rate);
  EXPECT_EQ(JsonCurrency(value->at("zkPrice")), product.price);

  // A coupon panel (12 left: yellow), then a product panel on the odd background; the run
  // ends on the "out" page with the controls enabled, and they were disabled throughout.
  ASSERT_EQ(page_.panels.size(), 2u);
  EXPECT_EQ(page_.panels[0].kind, ResultPanel::Kind::kCoupon);
  EXPECT_EQ(page_.panels[0].colour, kPanelFewLeft);
  EXPECT_EQ(page_.panels[1].kind, ResultPanel::Kind::kProduct);
  EXPECT_EQ(page_.panels[1].colour, kPanelOdd);
  EXPECT_EQ(page_.panels, pipeline_->ResultPanels());
  EXPECT_EQ(page_.area, ResultArea::kOut);
  EXPECT_TRUE(page_.controlsEnabled);
  EXPECT_EQ(page_.disabledAtLine, std::vector<bool>(page_.disabledAtLine.size(), true));
}

TEST_F(ConvedTest, WithoutForcedTwoInOneEachLinkGetsItsOwn) {
  ScriptCouponPage({120});
  ScriptCouponLanding(true);
  const CatalogueItem& product = Product(1);
  const std::string coupon = CouponPageLink();
  const std::string item = ItemLink(product.id);
  const std::string third = OtherLink();
  settings_.All2in1 = false;
  settings_.useToken = true;
  const std::string text =
      A("领券：") + coupon + A("\r\n下单：") + item + A("\r\n更多：") + third + "\r\n";

  ASSERT_TRUE(pipeline_->Conved(text));

  // The product link becomes the short link of its promotion link, followed by its token.
  EXPECT_EQ(U(rich_.GetText()), "领券：" + U(coupon) + " 【剩余120张】\r\n下单：" +
                                    U(ProductReplacement(product)) + "\r\n更多：" + U(third) +
                                    "\r\n");
  EXPECT_FALSE(Sim().Requests("publisher", "/myunion.htm").empty());
  EXPECT_TRUE(Sim().Requests("coupon-landing", "/cp/coupon").empty());
  EXPECT_EQ(page_.LogLines(), Concat({kOpening,
                                      {"发现 3 条链接。", Processing(1, 3, coupon),
                                       "优惠券：5元店铺优惠券。", Processing(2, 3, item)},
                                      ProductLines(product),
                                      {Processing(3, 3, third),
                                       // A link of the platform's that leads nowhere known.
                                       "未能识别的链接 " + U(third), "已复制到剪贴板。"}}));
  ASSERT_EQ(page_.panels.size(), 2u);
  EXPECT_EQ(page_.panels[0].colour, kPanelEven);
  EXPECT_EQ(U(page_.panels[0].labels[2].text), "剩余 120 张 有效期至2030/12/31");
}

TEST_F(ConvedTest, CouponLinkReplacements) {
  // The link leads to the shop coupon page through a redirect, so that the address where the
  // walk ended differs from the link as written.
  const std::string link = OtherLink("/go/coupon");
  const std::string page = CouponPageLink();
  const std::string title = A("5元店铺优惠券");
  struct Case {
    bool longCoupons, shortLink, couponToken;
    std::string replacement;
  } cases[] = {
      {false, false, false, link},
      {true, false, false, page},
      {false, true, false, ShortLink(page, title)},
      {true, true, false, ShortLink(page, title)},
      {false, false, true, link + " " + Token(page, title)},
      {true, true, true, ShortLink(page, title) + " " + Token(page, title)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.longCoupons << c.shortLink << c.couponToken);
    Sim().Reset();
    Sim().Script("publisher", "/go/coupon",
                 nlohmann::json::array({{{"status", 302}, {"headers", {{"Location", page}}}}}));
    ScriptCouponPage({8});
    settings_.longCoupons = c.longCoupons;
    settings_.sl_coupon = c.shortLink ? build_.shortLinkDomain : "";
    settings_.useCouponToken = c.couponToken;

    ASSERT_TRUE(pipeline_->Conved(A("抢券 ") + link + A("，手慢无")));
    EXPECT_EQ(U(rich_.GetText()), "抢券 " + U(c.replacement) + " 【剩余8张】，手慢无");
  }
  // Coupon links alone store nothing.
  EXPECT_TRUE(library_->ListTexts().empty());
}

TEST_F(ConvedTest, TheSameLinkTwiceIsConvertedOnce) {
  ScriptCouponPage({12});
  ScriptCouponLanding(true);
  const CatalogueItem& product = Product(2);
  const std::string coupon = CouponPageLink();
  const std::string item = ItemLink(product.id);
  settings_.sl_2in1.clear();
  settings_.All2in1 = false;

  ASSERT_TRUE(pipeline_->Conved(item + " " + coupon + "\r\n" + item + " " + coupon));
  // One remaining-count note after each coupon link, not two.
  const std::string url = PromotionLink(product.id);
  const std::string each = U(url) + " " + U(coupon) + " 【剩余12张】";
  EXPECT_EQ(U(rich_.GetText()), each + "\r\n" + each);
  EXPECT_EQ(page_.LogLines(),
            Concat({kOpening,
                    {"发现 4 条链接。", Processing(1, 4, item)},
                    ProductLines(product),
                    {Processing(2, 4, coupon), "优惠券：5元店铺优惠券。", Processing(3, 4, item),
                     Processing(4, 4, coupon), "已复制到剪贴板。"}}));

  // With forced two-in-one, a product link written twice before the coupon link becomes the
  // two-in-one link both times.
  settings_.All2in1 = true;
  ASSERT_TRUE(pipeline_->Conved(item + "\r\n" + item + "\r\n" + coupon));
  const std::string two = TwoInOneLink(product.id);
  const std::string token = Token(two, product.title, Picture(product.id));
  EXPECT_EQ(U(rich_.GetText()),
            U(two + " " + token + "\r\n" + two + " " + token + "\r\n") + " 【剩余12张】");
}

TEST_F(ConvedTest, ALinkThatBeginsALongerOneLeavesTheLongerOneToItsOwnConversion) {
  const CatalogueItem& product = Product(3);
  const std::string item = ItemLink(product.id);
  settings_.sl_2in1.clear();

  ASSERT_TRUE(pipeline_->Conved(A("短：") + item + A("\r\n长：") + item + "&spm=a1z10"));
  const std::string url = PromotionLink(product.id);
  EXPECT_EQ(U(rich_.GetText()), "短：" + U(url) + "\r\n长：" + U(url));
  EXPECT_EQ(page_.LogLines().size(), 3u + 2 * 4 + 1);
}

TEST_F(ConvedTest, OnlyTheLastProductIsStored) {
  const CatalogueItem& first = Product(4);
  const CatalogueItem& second = Product(5);
  settings_.sl_2in1.clear();

  ASSERT_TRUE(pipeline_->Conved(ItemLink(first.id) + "\r\n" + ItemLink(second.id)));
  EXPECT_EQ(rich_.GetText(), PromotionLink(first.id) + "\r\n" + PromotionLink(second.id));
  std::vector<TextBoxRow> rows = library_->ListTexts();
  ASSERT_EQ(rows.size(), 1u);
  EXPECT_EQ(rows[0].auctionId, second.id);
  EXPECT_EQ(page_.panels.size(), 2u);
}

TEST_F(ConvedTest, CouponPanelColours) {
  struct Case {
    std::vector<int> remaining;  // as the walk sees it, then as the coupon details see it
    bool productFirst;
    PanelColour colour;
    bool whiteText;
  } cases[] = {
      {{5, 0}, false, kPanelUsedUp, true}, {{5, 1}, false, kPanelFewLeft, false},
      {{30}, false, kPanelFewLeft, false}, {{31}, false, kPanelEven, false},
      {{31}, true, kPanelOdd, false},      {{900}, true, kPanelOdd, false},
  };
  settings_.All2in1 = false;
  settings_.sl_2in1.clear();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.remaining.back());
    Sim().Reset();
    ScriptCouponPage(c.remaining);
    NewPipeline();
    page_.panels.clear();
    std::string text = CouponPageLink();
    if (c.productFirst) text = ItemLink(Product(0).id) + " " + text;
    ASSERT_TRUE(pipeline_->Conved(text));
    ASSERT_EQ(page_.panels.size(), c.productFirst ? 2u : 1u);
    const ResultPanel& panel = page_.panels.back();
    EXPECT_EQ(panel.kind, ResultPanel::Kind::kCoupon);
    EXPECT_EQ(panel.colour, c.colour);
    EXPECT_EQ(panel.textColour.has_value(), c.whiteText);
    EXPECT_EQ(U(panel.labels[2].text),
              "剩余 " + std::to_string(c.remaining.back()) + " 张 有效期至2030/12/31");
  }
}

TEST_F(ConvedTest, FourStopsLeaveEverythingAsItWas) {
  const std::string coupon = CouponPageLink();
  struct Case {
    const char* name;
    std::string text;
    std::vector<int> remaining;
    bool refuseToken;
    const char* lastLine;
    int level;
    size_t panels;  // made before the stop; they stay
  } cases[] = {
      {"no link", A("没有链接的文字"), {3}, false, "发现 0 条链接。", kLogResult, 0},
      {"used-up coupon", coupon, {-1}, false, "优惠券失效。", kLogFailure, 0},
      {"unknown product",
       coupon + " " + ItemLink(999),
       {3},
       false,
       "商品无效或已过期。",
       kLogFailure,
       1},
      {"refused promotion link", ItemLink(Product(0).id), {3}, true, "授权失败。", kLogFailure, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Sim().Reset();
    ScriptCouponPage(c.remaining);
    // The service no longer accepts the conversion token, and no authorisation window comes.
    if (c.refuseToken) Service().Operator({"expire-token", session_.Service.TbToken});
    clipboard_.SetFormats({{kClipboardText, std::string("before\0", 7)}});
    rich_.SetText("before");
    page_.panels.clear();

    EXPECT_FALSE(pipeline_->Conved(c.text));
    EXPECT_EQ(page_.LogLines().back(), c.lastLine);
    EXPECT_EQ(page_.log.front().level, c.level);
    EXPECT_EQ(TextPayload(), std::string("before\0", 7));
    EXPECT_EQ(rich_.GetText(), "before");
    EXPECT_TRUE(library_->ListTexts().empty());
    EXPECT_EQ(page_.panels.size(), c.panels);
    EXPECT_TRUE(page_.controlsEnabled);
    EXPECT_EQ(page_.area, ResultArea::kLog);
  }
}

TEST_F(ConvedTest, ARefusedTwoInOneKeepsTheSeparateLinks) {
  ScriptCouponPage({12});
  ScriptCouponLanding(false);
  const CatalogueItem& product = Product(0);
  settings_.sl_2in1.clear();
  ASSERT_TRUE(pipeline_->Conved(CouponPageLink() + " " + ItemLink(product.id)));
  EXPECT_EQ(U(rich_.GetText()),
            U(CouponPageLink()) + " 【剩余12张】 " + U(PromotionLink(product.id)));
  const Lines lines = page_.LogLines();
  EXPECT_EQ(lines[lines.size() - 2], "强制二合一……");
  EXPECT_EQ(lines.back(), "已复制到剪贴板。");
}

// A coupon, then a product: the two-in-one step follows at once. The product's own short link is
// asked for only when the platform refuses the two-in-one link; the text and the log are those of
// a run that asked for everything.
TEST_F(ConvedTest, TheProductsOwnShortLinkIsAskedForOnlyWhenItStays) {
  const CatalogueItem& product = Product(9);
  const std::string coupon = CouponPageLink();
  const std::string item = ItemLink(product.id);
  const std::string url = PromotionLink(product.id);
  const std::string picture = Picture(product.id);
  const std::string text = A("领券：") + coupon + A("\r\n下单：") + item + "\r\n";
  for (bool accepted : {true, false}) {
    SCOPED_TRACE(accepted);
    Sim().Reset();
    // The coupon's details answer late: the product's requests go out meanwhile.
    ScriptCouponPage({12}, 300);
    ScriptCouponLanding(accepted);
    page_.panels.clear();
    const int before = ShortLinksOf(url);

    ASSERT_TRUE(pipeline_->Conved(text));

    EXPECT_EQ(ShortLinksOf(url), accepted ? before : 1);
    // The platform saw the walk and the details of the coupon, and the two-in-one request.
    std::vector<std::string> platform;
    for (const auto& entry : Sim().Log()) {
      platform.push_back(entry["role"].get<std::string>() + " " + entry["path"].get<std::string>());
    }
    std::sort(platform.begin(), platform.end());
    EXPECT_EQ(platform, (Lines{"coupon-landing /cp/coupon", "mobile-shop /shop/coupon.htm",
                               "mobile-shop /shop/coupon.htm"}));

    Lines ending;
    if (accepted) {
      const std::string two = TwoInOneLink(product.id);
      const std::string token = Token(two, product.title, picture);
      const std::string shortTwo = ShortLink(two, product.title, token, picture);
      EXPECT_EQ(U(rich_.GetText()),
                "领券： 【剩余12张】\r\n下单：" + U(shortTwo) + " " + U(token) + "\r\n");
      ending = {"强制二合一……", "剔除无关链接 " + U(coupon), "生成二合一链接 " + U(shortTwo)};
    } else {
      EXPECT_EQ(U(rich_.GetText()), "领券：" + U(coupon) + " 【剩余12张】\r\n下单：" +
                                        U(ProductReplacement(product)) + "\r\n");
      ending = {"强制二合一……"};
    }
    const Lines expected = Concat({kOpening,
                                   {"发现 2 条链接。", Processing(1, 2, coupon),
                                    "优惠券：5元店铺优惠券。", Processing(2, 2, item)},
                                   ProductLines(product),
                                   ending,
                                   {"已复制到剪贴板。"}});
    // The log keeps the lines of the run before.
    const Lines log = page_.LogLines();
    ASSERT_GE(log.size(), expected.size());
    EXPECT_EQ(Lines(log.end() - static_cast<std::ptrdiff_t>(expected.size()), log.end()), expected);
    ASSERT_EQ(page_.panels.size(), 2u);
    EXPECT_EQ(page_.panels[0].kind, ResultPanel::Kind::kCoupon);
    EXPECT_EQ(page_.panels[1].kind, ResultPanel::Kind::kProduct);
  }
}

// Links of every kind while the first link's requests answer last: the text, the log, the
// panels and the stored product come out in the order of the links, as if every request had
// been waited for in turn.
TEST_F(ConvedTest, ManyLinksComeOutInTheirOrderWhateverAnswersFirst) {
  const CatalogueItem& first = Product(10);
  const CatalogueItem& second = Product(11);
  const std::string coupon = CouponPageLink();
  const std::string other = OtherLink();
  settings_.All2in1 = false;
  settings_.useToken = true;
  settings_.sl_coupon = build_.shortLinkDomain;
  settings_.useCouponToken = true;
  ScriptCouponPage({8}, 400);
  const std::string text = A("1：") + coupon + A("\r\n2：") + ItemLink(first.id) + A("\r\n3：") +
                           other + A("\r\n4：") + ItemLink(second.id) + A("\r\n5：") +
                           ItemLink(first.id) + "\r\n";

  ASSERT_TRUE(pipeline_->Conved(text));

  const std::string title = A("5元店铺优惠券");
  const std::string couponText = ShortLink(coupon, title) + " " + Token(coupon, title);
  const std::string firstText = ProductReplacement(first);
  EXPECT_EQ(U(rich_.GetText()),
            "1：" + U(couponText) + " 【剩余8张】\r\n2：" + U(firstText) + "\r\n3：" + U(other) +
                "\r\n4：" + U(ProductReplacement(second)) + "\r\n5：" + U(firstText) + "\r\n");
  EXPECT_EQ(page_.LogLines(),
            Concat({kOpening,
                    {"发现 5 条链接。", Processing(1, 5, coupon), "优惠券：5元店铺优惠券。",
                     Processing(2, 5, ItemLink(first.id))},
                    ProductLines(first),
                    {Processing(3, 5, other), "未能识别的链接 " + U(other),
                     Processing(4, 5, ItemLink(second.id))},
                    ProductLines(second),
                    {Processing(5, 5, ItemLink(first.id)), "已复制到剪贴板。"}}));
  ASSERT_EQ(page_.panels.size(), 3u);
  EXPECT_EQ(page_.panels[0].kind, ResultPanel::Kind::kCoupon);
  EXPECT_EQ(page_.panels[0].colour, kPanelFewLeft);
  EXPECT_EQ(page_.panels[1].labels[0].text, first.title);
  EXPECT_EQ(page_.panels[2].labels[0].text, second.title);
  EXPECT_EQ(page_.panels[2].colour, kPanelEven);
  std::vector<TextBoxRow> rows = library_->ListTexts();
  ASSERT_EQ(rows.size(), 1u);
  EXPECT_EQ(rows[0].auctionId, second.id);
}

// The start button: its checks, the question and what follows a run.
TEST_F(ConvedTest, StartProcedure) {
  // Blanks only: the box, no run, no log line.
  page_.source = " \r\n\t";
  EXPECT_FALSE(pipeline_->Start());
  ASSERT_EQ(page_.messages.size(), 1u);
  EXPECT_EQ(U(page_.messages[0].text), "请输入源内容");
  EXPECT_EQ(page_.messages[0].kind, kMessageError);
  EXPECT_TRUE(page_.log.empty());

  // No channel chosen.
  page_.source = ItemLink(Product(0).id);
  settings_.Loc = -1;
  EXPECT_FALSE(pipeline_->Start());
  ASSERT_EQ(page_.messages.size(), 2u);
  EXPECT_EQ(U(page_.messages[1].text), "您尚未设置推广渠道。\r\n请访问淘宝联盟网站添加推广位。");
  EXPECT_TRUE(page_.log.empty());
  settings_.Loc = kZone;

  // A text without links: the failure line and box; the clipboard stays empty.
  page_.source = A("今天没有链接");
  page_.panels.push_back(ResultPanel{});
  EXPECT_FALSE(pipeline_->Start());
  EXPECT_TRUE(page_.panels.empty());
  EXPECT_EQ(page_.LogLines(),
            (Lines{"开始转换……", "清理内容。", "正在获取链接……", "发现 0 条链接。", "转换失败。"}));
  EXPECT_EQ(U(page_.messages.back().text), "转换失败！优惠券或者商品无效！");
  EXPECT_FALSE(clipboard_.RawFormat(kClipboardText).has_value());
  EXPECT_EQ(page_.source, A("今天没有链接"));

  // Success: the question is asked, Yes sends, the source box is emptied.
  settings_.sl_2in1.clear();
  page_.source = ItemLink(Product(0).id);
  page_.answer = kIdYes;
  page_.focused = 0;
  EXPECT_TRUE(pipeline_->Start());
  EXPECT_EQ(page_.LogLines().back(), "转换完成。");
  EXPECT_EQ(U(page_.messages.back().text),
            "新内容已经生成并复制到剪贴板。\r\n\r\n是否立即发送到QQ和微信？");
  EXPECT_EQ(page_.messages.back().buttons, unsigned{kButtonYes | kButtonNo});
  EXPECT_EQ(page_.sends, 1);
  EXPECT_EQ(page_.source, "");
  EXPECT_TRUE(page_.controlsEnabled);
  EXPECT_EQ(page_.focused, 1);

  // No sends on No; none asked with SendToQQ, which sends at once; the text stays without
  // ClearSource.
  const size_t asked = page_.messages.size();
  page_.source = ItemLink(Product(0).id);
  page_.answer = kIdNo;
  EXPECT_TRUE(pipeline_->Start());
  EXPECT_EQ(page_.sends, 1);
  settings_.SendToQQ = true;
  settings_.ClearSource = false;
  page_.source = ItemLink(Product(0).id);
  EXPECT_TRUE(pipeline_->Start());
  EXPECT_EQ(page_.sends, 2);
  EXPECT_EQ(page_.messages.size(), asked + 1);
  EXPECT_EQ(page_.source, ItemLink(Product(0).id));
}

// A pasted text is bounded in size and in links: above the bounds nothing is asked of the platform
// and the user is told why.
TEST_F(ConvedTest, TextsAboveTheBoundsAreRefusedAndSaySo) {
  std::string manyLinks;
  for (int i = 0; i <= static_cast<int>(ConversionPipeline::kMaxLinks); ++i) {
    manyLinks += ItemLink(560000000000 + i) + "\n";
  }
  struct Case {
    std::string text;
    const char* told;
  } cases[] = {
      {std::string(ConversionPipeline::kMaxTextBytes + 1, 'a'),
       "转换失败！内容超过 1 MB，请分段转换。"},
      {manyLinks, "转换失败！内容中的链接超过 200 条，请分段转换。"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.told);
    page_.source = c.text;
    page_.messages.clear();
    const size_t requests = Sim().Log().size();
    EXPECT_FALSE(pipeline_->Start());
    ASSERT_EQ(page_.messages.size(), 1u);
    EXPECT_EQ(U(page_.messages[0].text), c.told);
    EXPECT_EQ(page_.LogLines().back(), "转换失败。");
    EXPECT_EQ(Sim().Log().size(), requests);
  }
}

}  // namespace
}  // namespace ravonde::testing
