// The quick conversion and the commands that render a product through the content template.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "conversion/template_commands.h"
#include "conversion_fixture.h"
#include "base/json.h"

namespace ravonde::testing {
namespace {

using Lines = std::vector<std::string>;

// Both builders describe the same boxes with id 77, once as a product and once as a coupon library
// entry, so direct calls and library commands can be checked against one title, picture and set of
// amounts.
class QuickTest : public ConversionTest {
 protected:
  // Built afresh on each call: a test may change its own copy, such as the id, and other calls
  // still give the unchanged values.
  static TAuction Boxes() {
    TAuction product;
    product.id = 77;
    product.title = A("加厚收纳盒");
    product.pictUrl = "http://img.example/77.png";
    product.price = *Currency::Parse("39.5");
    product.endRate = *Currency::Parse("20.5");
    return product;
  }
  static TGoodCoupon LibraryItem(int64_t id, const std::string& url) {
    TGoodCoupon item;
    item.id = id;
    item.title = A("加厚收纳盒");
    item.image = "http://img.example/77.png";
    item.price = *Currency::Parse("39.5");
    item.couponPrice = *Currency::Parse("10");
    item.rate = *Currency::Parse("20.5");
    item.URL = url;
    return item;
  }
};

TEST_F(QuickTest, WithoutTokensAndShortLinksTheTextIsOnlyCleanedCopiedAndStored) {
  // With sl_2in1 empty no short link is made, so the link comes through unchanged and the log has
  // no line for one.
  settings_.sl_2in1.clear();
  const std::string link = "https://detail.example.com/item.htm?id=77";

  // The input holds three things to remove: the remaining count note and two yen pairs. The word
  // between the pairs stays, and so do the blanks around the link.
  ASSERT_TRUE(pipeline_->QuickConved(
      Boxes(), A("收纳盒【剩余3张】 ") + link + A(" ￥x￥口令￥AbCdEfGhIjK￥")));
  // A yen pair around one letter goes too, unlike before Conved.
  EXPECT_EQ(U(rich_.GetText()), "收纳盒 " + link + " 口令");
  // The clipboard payload ends with a zero byte that the text of the rich edit does not have.
  EXPECT_EQ(TextPayload(), rich_.GetText() + '\0');
  EXPECT_EQ(page_.LogLines(),
            (Lines{"清理内容。", "正在获取链接……", "发现 1 条链接。", "已复制到剪贴板。"}));
  EXPECT_TRUE(page_.panels.empty());
  EXPECT_EQ(page_.area, ResultArea::kOut);
  EXPECT_TRUE(page_.controlsEnabled);

  // The given product is stored as it is.
  std::vector<TextBoxRow> rows = library_->ListTexts();
  // Stops here unless there is exactly one row, since rows[0] is read next.
  ASSERT_EQ(rows.size(), 1u);
  EXPECT_EQ(rows[0].auctionId, 77);
  EXPECT_EQ(rows[0].auctionTitle, Boxes().title);
  std::optional<Json> value = ReadJson(rows[0].value.value_or(""));
  ASSERT_TRUE(value.has_value());
  // The rate and the price are read from the row's JSON value and compared as Currency, so the
  // test does not fix how the amounts are written there.
  EXPECT_EQ(JsonCurrency(value->at("endRate")), Boxes().endRate);
  EXPECT_EQ(JsonCurrency(value->at("zkPrice")), Boxes().price);
}

TEST_F(QuickTest, EveryLinkGetsItsTokenThenItsShortLink) {
  settings_.useToken = true;
  TAuction product = Boxes();
  product.id = -1;
  const std::string first = "https://detail.example.com/item.htm?id=77";
  const std::string second = "https://s.example.com/t?e=abc";

  // The first link stands in the text twice, to show what happens to a repeated link.
  ASSERT_TRUE(
      pipeline_->QuickConved(product, first + A(" 和 ") + second + A(" 再来 ") + first + "\r\n"));
  // The token is made from the link, title and picture, and the short link takes that token as an
  // input. The token must therefore exist first, which is also the order of the log lines below.
  auto token = [&](const std::string& link) { return Token(link, product.title, product.pictUrl); };
  auto shortLink = [&](const std::string& link) {
    return ShortLink(link, product.title, token(link), product.pictUrl);
  };
  const std::string one = shortLink(first) + " " + token(first);
  EXPECT_EQ(U(rich_.GetText()), U(one) + " 和 " + U(shortLink(second) + " " + token(second)) +
                                    " 再来 " + U(one) + "\r\n");
  // Three links are counted but only two pairs of lines follow: the repeated link is converted
  // once, and both of its places get the result.
  EXPECT_EQ(page_.LogLines(),
            (Lines{"清理内容。", "正在获取链接……", "发现 3 条链接。",
                   "生成淘口令" + U(token(first)) + "。", "生成短连接" + U(shortLink(first)) + "。",
                   "生成淘口令" + U(token(second)) + "。",
                   "生成短连接" + U(shortLink(second)) + "。", "已复制到剪贴板。"}));
  // A product with id -1 is converted and copied, not stored.
  EXPECT_TRUE(library_->ListTexts().empty());
}

TEST_F(QuickTest, ATextWithoutLinksChangesNothing) {
  // A known text is put in first, so that "not touched" can be told from "written as empty".
  rich_.SetText("before");
  EXPECT_FALSE(pipeline_->QuickConved(Boxes(), A("没有链接")));
  // The log ends at the count: without a link the run returns false before it copies or stores.
  EXPECT_EQ(page_.LogLines(), (Lines{"清理内容。", "正在获取链接……", "发现 0 条链接。"}));
  EXPECT_EQ(rich_.GetText(), "before");
  EXPECT_FALSE(clipboard_.RawFormat(kClipboardText).has_value());
  EXPECT_TRUE(library_->ListTexts().empty());
  EXPECT_TRUE(page_.controlsEnabled);
}

TEST_F(QuickTest, CouponLibraryLinkThenStartRunsTheQuickConversion) {
  const CatalogueItem& product = Product(0);
  settings_.sl_2in1.clear();
  const TGoodCoupon item = LibraryItem(product.id, ItemLink(product.id));
  // A library item carries no seller id. This value is set beforehand to show that the command
  // fills in the product without resetting its other fields.
  pipeline_->QuickAuction.sellerId = 5;

  LinkCouponLibraryItem(*pipeline_, item);
  EXPECT_EQ(page_.source, rich_.GetText());
  // The price is the item's price less its coupon: 39.50 - 10 = 29.50.
  EXPECT_EQ(U(page_.source),
            "[!图片:0!]\r\n加厚收纳盒\r\n现在购买仅需【￥29.50元】！\r\n原价【￥39.50元】\r\n"
            "领10元优惠券后下单：" +
                U(ItemLink(product.id)));
  // Quick mode has to be on after the command has set the source text, although setting that text
  // can itself run SourceTextChanged.
  EXPECT_TRUE(pipeline_->QuickMode);
  EXPECT_EQ(page_.pagesShown, std::vector<MainPage>{MainPage::kConversion});
  EXPECT_EQ(pipeline_->QuickAuction.id, product.id);
  EXPECT_EQ(pipeline_->QuickAuction.sellerId, 5);

  // The start button converts it quickly: the link stays, nothing is resolved.
  const std::string rendered = page_.source;
  // The source text was copied before this call because a successful run empties the box.
  ASSERT_TRUE(pipeline_->Start());
  EXPECT_EQ(rich_.GetText(), rendered);
  EXPECT_EQ(page_.LogLines(), (Lines{"开始转换……", "清理内容。", "正在获取链接……",
                                     "发现 1 条链接。", "已复制到剪贴板。", "转换完成。"}));
  EXPECT_FALSE(pipeline_->QuickMode);  // the source box was emptied
  std::vector<TextBoxRow> rows = library_->ListTexts();
  ASSERT_EQ(rows.size(), 1u);
  EXPECT_EQ(rows[0].auctionId, product.id);

  // Once the text changes, the start button runs the full conversion.
  LinkCouponLibraryItem(*pipeline_, item);
  // One added blank is enough to count as a change. Only the handler receives it; page_.source is
  // not assigned here.
  pipeline_->SourceTextChanged(page_.source + " ");
  EXPECT_FALSE(pipeline_->QuickMode);
  ASSERT_TRUE(pipeline_->Start());
  const Lines lines = page_.LogLines();
  // The quick run above logged no such line, so finding it shows that the full conversion ran.
  EXPECT_NE(
      std::find(lines.begin(), lines.end(), "(1/1)处理链接 " + U(ItemLink(product.id)) + "。"),
      lines.end());
  // The rendered text ends with the item link. Cutting off that many bytes and adding the
  // promotion link gives the expected text, with everything before the link unchanged.
  const std::string link = ItemLink(product.id);
  EXPECT_EQ(rich_.GetText(),
            rendered.substr(0, rendered.size() - link.size()) + PromotionLink(product.id));
}

TEST_F(QuickTest, CouponLibraryAddGivesTheThreePayloadsByteForByte) {
  settings_.sl_2in1.clear();
  settings_.useToken = true;
  const std::string link = "https://detail.example.com/item.htm?id=77&spm=x";
  ASSERT_TRUE(AddCouponLibraryItem(*pipeline_, LibraryItem(77, link)));

  // The token is made from the whole link, including "&spm=x".
  const std::string token = Token(link, A("加厚收纳盒"), "http://img.example/77.png");
  const std::string lines =
      "\r\n加厚收纳盒\r\n现在购买仅需【￥29.50元】！\r\n原价【￥39.50元】\r\n领10元优惠券后下单：" +
      link + " " + U(token);
  EXPECT_EQ(U(rich_.GetText()), "[!图片:0!]" + lines);
  EXPECT_EQ(clipboard_.RawFormat(kClipboardText), A("[!图片:0!]" + lines) + '\0');
  // The text is split at the picture mark: an empty text element for what stands before it, a
  // picture element, then a text element with the rest.
  EXPECT_EQ(clipboard_.RawFormat(kClipboardQQRichEdit),
            A("<QQRichEditFormat><Info version=\"1001\"></Info><EditElement type=\"0\"><![CDATA[]]>"
              "</EditElement><EditElement type=\"1\" filepath=\"http://img.example/77.png\" "
              "shortcut=\"\"></EditElement><EditElement type=\"0\"><![CDATA[" +
              lines + "]]></EditElement></QQRichEditFormat>"));
  // The mark becomes an img tag and each line break a "<br />", while the "&" in the link stays as
  // it is.
  std::string html = "<img src=\"http://img.example/77.png\">" + lines;
  for (size_t at = html.find("\r\n"); at != std::string::npos; at = html.find("\r\n", at)) {
    html.replace(at, 2, "<br />");
  }
  char header[64];
  // The header is 13 + 20 + 18 = 51 bytes long, which is where the HTML starts. The eight-digit
  // fields keep that length fixed whatever the size, and EndHTML leaves out the closing zero byte.
  std::snprintf(header, sizeof header, "Version:0.9\r\nStartHTML:00000051\r\nEndHTML:%08zu\r\n",
                51 + html.size());
  EXPECT_EQ(clipboard_.RawFormat(kClipboardHtml), header + html + '\0');

  // Straight from the coupon library page: no start procedure, then back to that page.
  EXPECT_EQ(page_.pagesShown,
            (std::vector<MainPage>{MainPage::kConversion, MainPage::kCouponLibrary}));
  // Start would have logged "开始转换……" before this line.
  EXPECT_EQ(page_.LogLines().front(), "清理内容。");
  EXPECT_TRUE(page_.messages.empty());
  EXPECT_EQ(library_->ListTexts().size(), 1u);
}

TEST_F(QuickTest, SearchPageCommands) {
  const CatalogueItem& found = Product(6);
  TAuction product;
  product.id = found.id;
  product.title = found.title;
  product.pictUrl = Picture(found.id);
  product.price = found.price;
  TCoupon coupon;
  coupon.title = A("5元店铺优惠券");
  settings_.sl_2in1.clear();

  // No selection: nothing.
  ConvertSearchProduct(*pipeline_, nullptr, &coupon);
  // The missing product decides: nothing happens with a coupon or without one.
  EXPECT_FALSE(AddSearchProductToLibrary(*pipeline_, nullptr, nullptr));
  EXPECT_TRUE(page_.pagesShown.empty());

  // "转换商品链接": the text goes into the source box for the user to convert.
  const std::string rendered = "[!图片:0!]\r\n" + U(found.title) + "\r\n现在购买仅需【￥" +
                               (found.price - *Currency::Parse("5")).ToText() +
                               "元】！\r\n原价【￥" + found.price.ToText() +
                               "元】\r\n领5元店铺优惠券后下单：";
  ConvertSearchProduct(*pipeline_, &product, &coupon);
  // The expected text stops just before the link, so the same string serves here with the item
  // link and further down with the promotion link.
  EXPECT_EQ(U(page_.source), rendered + U(ItemLink(found.id)));
  EXPECT_EQ(rich_.Pictures, std::vector<std::string>{Picture(found.id)});
  EXPECT_EQ(page_.pagesShown, std::vector<MainPage>{MainPage::kConversion});
  // An empty log shows that nothing has been converted yet.
  EXPECT_TRUE(page_.log.empty());

  // "加入素材库": converted and stored at once, then the search page again.
  page_.pagesShown.clear();
  ASSERT_TRUE(AddSearchProductToLibrary(*pipeline_, &product, &coupon));
  // Unlike the coupon library command, this one runs the full conversion, so the item link has
  // become a promotion link.
  EXPECT_EQ(U(rich_.GetText()), rendered + U(PromotionLink(found.id)));
  EXPECT_EQ(page_.pagesShown, (std::vector<MainPage>{MainPage::kConversion, MainPage::kSearch}));
  // The library keeps the HTML form, in which the picture mark is already an img tag.
  EXPECT_EQ(library_->LoadText(found.id), rich_.GetHtml());
  EXPECT_NE(rich_.GetHtml().find("<img src=\"" + Picture(found.id) + "\">"), std::string::npos);
}

}  // namespace
}  // namespace ravonde::testing
