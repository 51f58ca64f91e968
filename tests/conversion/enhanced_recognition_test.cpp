// Enhanced recognition against the simulator and the service: share links followed through
// their pages, tokens of every form removed and named in the log; and, whatever the setting, a
// run whose links could not be converted is a failure, with the links of the platform that
// could not be told named.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "conversion_fixture.h"

namespace ravonde::testing {
namespace {

using Lines = std::vector<std::string>;

class EnhancedRecognitionTest : public ConversionTest {
 protected:
  void SetUp() override {
    ConversionTest::SetUp();
    settings_.EnhancedRecognition = true;
    settings_.sl_2in1.clear();
    settings_.useToken = true;
  }
  static std::string Share(const std::string& code) {
    return Sim().Url("share", "https", "/" + code);
  }
  // The user's own link and token for the dress of the demo, as the conversion writes them.
  std::string OwnLink() {
    const std::string url = PromotionLink(kDress);
    return url + " " + Token(url, DressTitle(), Picture(kDress));
  }
  static std::string DressTitle() {
    for (const CatalogueItem& item : Catalogue()) {
      if (item.id == kDress) return item.title;
    }
    return {};
  }
  bool Logged(const std::string& line) {
    const Lines lines = page_.LogLines();
    return std::find(lines.begin(), lines.end(), line) != lines.end();
  }
  static constexpr int64_t kDress = 560000000564;
};

// Texts in every form seen in groups: each keeps its words and gets the user's link in place of
// the shared one, with no token of the first author left.
TEST_F(EnhancedRecognitionTest, EveryFormComesOutWithTheUsersLinkAndNoForeignToken) {
  const std::string body = "AbCdEfGhIjK";
  struct Case {
    std::string name;
    std::string text;      // UTF-8; "{link}" stands for the product's link
    std::string link;      // the link of the text
    std::string expected;  // UTF-8; "{own}" stands for the user's link and token
    Lines removed;         // log lines of the cleaning
  };
  std::vector<Case> cases = {
      {"the app's own text",
       "【在售价】59.9元\n【券后价】49.9元\n【下单链接】{link}\n----------\n復制这段描述￥" + body +
           "￥后到【手淘】",
       Share("h.Item564"),
       "【在售价】59.9元\n【券后价】49.9元\n【下单链接】{own}\n----------"
       "\n復制这段描述后到【手淘】",
       {"剔除符号口令：￥" + body + "￥"}},
      {"share link then Chinese, euro token",
       "{link}好物€" + body + "€，【抢】",
       Share("h.Click564"),
       "{own}好物，【抢】",
       {"剔除符号口令：€" + body + "€"}},
      {"escaped share page, nested token",
       "买{link} 7(￥" + body + "￥)/:/",
       Share("h.Escaped"),
       "买{own} ",
       {"剔除嵌套口令：7(￥" + body + "￥)/:/"}},
      {"share code",
       "{link} CZ0001 Ab3dEfGhIjK",
       Share("h.Item564"),
       "{own} ",
       {"剔除分享码：CZ0001 Ab3dEfGhIjK"}},
      {"link-like token",
       "{link}\n$" + body + "$://",
       Share("h.Landing1"),
       "{own}\n",
       {"剔除链接式口令：$" + body + "$://"}},
      {"emoji pair and brackets",
       "{link} 👈₴" + body + "₴👉 (Ab3dEfGhIjK)",
       ItemLink(kDress),
       "{own}  ",
       {"剔除表情口令：👈₴" + body + "₴👉", "剔除括号口令：(Ab3dEfGhIjK)"}},
  };
  for (const char* sign : {"₤", "$", "¢", "₳", "₰"}) {
    cases.push_back({std::string("delimiter ") + sign,
                     "{link}，复制" + (sign + body + sign),
                     ItemLink(kDress),
                     "{own}，复制",
                     {"剔除符号口令：" + (sign + body + sign)}});
  }
  auto fill = [](std::string text, const std::string& key, const std::string& value) {
    text.replace(text.find(key), key.size(), value);
    return text;
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    page_.log.clear();
    NewPipeline();
    const std::string text = A(fill(c.text, "{link}", U(c.link)));
    ASSERT_TRUE(pipeline_->Conved(text)) << U(page_.LogLines().back());
    EXPECT_EQ(U(rich_.GetText()), fill(c.expected, "{own}", U(OwnLink())));
    for (const std::string& line : c.removed) EXPECT_TRUE(Logged(line)) << line;
    if (c.link.find("/h.") != std::string::npos) {
      EXPECT_TRUE(Logged("识别分享链接 " + U(c.link)));
    }
  }
}

TEST_F(EnhancedRecognitionTest, OffTheConversionIsAsBefore) {
  settings_.EnhancedRecognition = false;
  // A token in another form stays, and nothing is written to the program folder.
  const std::string text = A("买 ") + ItemLink(kDress) + A(" €AbCdEfGhIjK€ ￥AbCdEfGhIj￥");
  ASSERT_TRUE(pipeline_->Conved(text));
  EXPECT_EQ(U(rich_.GetText()), "买 " + U(OwnLink()) + " €AbCdEfGhIjK€ ");
  EXPECT_FALSE(std::filesystem::exists(dir_.path() / ConversionPipeline::kTokenPatternsFile));

  // A share link is not followed: it stays unresolved, and alone it converts nothing.
  const std::string share = Share("h.Item564");
  EXPECT_FALSE(pipeline_->Conved(share));
  EXPECT_TRUE(Logged("未能识别的链接 " + U(share)));
  EXPECT_EQ(page_.LogLines().back(), "没有可转换的链接。");
}

TEST_F(EnhancedRecognitionTest, SharePagesThatLeadNowhereOfThePlatformStayUnresolved) {
  Sim().Scenario("share-pages", {{"h.Loop", Share("h.Loop")}, {"h.Script", "javascript:alert(1)"}});
  for (const char* code : {"h.Outside", "h.NoScript", "h.Expired", "h.Script", "h.Loop"}) {
    SCOPED_TRACE(code);
    const std::string share = Share(code);
    clipboard_.SetFormats({{kClipboardText, std::string("before\0", 7)}});
    EXPECT_FALSE(pipeline_->Conved(A("看看 ") + share));
    EXPECT_TRUE(Logged("未能识别的链接 " + U(share)));
    EXPECT_EQ(TextPayload(), std::string("before\0", 7));
  }
}

// Whatever the setting: links of the platform's hosts that lead nowhere known are named, and a
// text none of whose links was converted is no conversion.
TEST_F(EnhancedRecognitionTest, ARunThatConvertedNoLinkFails) {
  for (bool enhanced : {false, true}) {
    SCOPED_TRACE(enhanced ? "on" : "off");
    settings_.EnhancedRecognition = enhanced;
    const std::string foreign = OtherLink("/foreign.htm?pid=mm_1_2_3");
    clipboard_.SetFormats({{kClipboardText, std::string("before\0", 7)}});
    page_.source = A("好物 ") + foreign;
    page_.messages.clear();
    EXPECT_FALSE(pipeline_->Start());
    const Lines lines = page_.LogLines();
    ASSERT_GE(lines.size(), 3u);
    EXPECT_EQ(lines[lines.size() - 3], "未能识别的链接 " + U(foreign));
    EXPECT_EQ(lines[lines.size() - 2], "没有可转换的链接。");
    EXPECT_EQ(lines.back(), "转换失败。");
    EXPECT_EQ(page_.log.front().level, kLogFailure);
    ASSERT_EQ(page_.messages.size(), 1u);
    EXPECT_EQ(U(page_.messages[0].text), "转换失败！优惠券或者商品无效！");
    EXPECT_EQ(TextPayload(), std::string("before\0", 7));
    EXPECT_TRUE(library_->ListTexts().empty());
  }
  // A link of no interest beside a product stays, and is not named.
  settings_.EnhancedRecognition = false;
  page_.log.clear();
  NewPipeline();
  const std::string blog = "http://" + Service().host() + "/blog/post-1.html";
  ASSERT_TRUE(pipeline_->Conved(ItemLink(kDress) + " " + blog));
  EXPECT_EQ(U(rich_.GetText()), U(OwnLink()) + " " + U(blog));
  for (const std::string& line : page_.LogLines()) {
    EXPECT_FALSE(line.starts_with("未能识别的链接")) << line;
  }
}

TEST_F(EnhancedRecognitionTest, AWrongTableIsReportedAndTheRestOfItWorks) {
  std::ofstream(dir_.path() / ConversionPipeline::kTokenPatternsFile)
      << "坏的\t([a-z\n星号\t\\*[a-z]{4}\\*\n";
  ASSERT_TRUE(pipeline_->Conved(ItemLink(kDress) + A(" *abcd* ￥AbCdEfGhIj￥")));
  // The yen-sign tokens go whatever the table says.
  EXPECT_EQ(U(rich_.GetText()), U(OwnLink()) + "  ");
  EXPECT_TRUE(Logged("剔除星号：*abcd*"));
  const Lines lines = page_.LogLines();
  EXPECT_TRUE(std::any_of(lines.begin(), lines.end(), [](const std::string& line) {
    return line.starts_with("识别规则有误，第1行：坏的：");
  }));

  // A pattern that backtracks without end fails the run, named; nothing is copied.
  std::ofstream(dir_.path() / ConversionPipeline::kTokenPatternsFile, std::ios::trunc)
      << "慢\t(a|aa)+$\n";
  clipboard_.SetFormats({{kClipboardText, std::string("before\0", 7)}});
  EXPECT_FALSE(pipeline_->Conved(ItemLink(kDress) + " " + std::string(60, 'a') + "b"));
  EXPECT_TRUE(page_.LogLines().back().starts_with("转换失败：")) << page_.LogLines().back();
  EXPECT_EQ(TextPayload(), std::string("before\0", 7));

  // The user is told that the table's line is at fault, not the coupon or the product.
  std::ofstream(dir_.path() / ConversionPipeline::kTokenPatternsFile, std::ios::trunc)
      << "# 规则\n星号\t\\*[a-z]{4}\\*\n慢\t(a|aa)+$\n";
  page_.source = ItemLink(kDress) + " " + std::string(60, 'a') + "b";
  page_.messages.clear();
  EXPECT_FALSE(pipeline_->Start());
  ASSERT_EQ(page_.messages.size(), 1u);
  EXPECT_EQ(U(page_.messages[0].text),
            "转换失败！识别规则文件 TokenPatterns.txt 第3行（慢）无法执行，是规则有误，请修改或删除"
            "这一行。");
}

}  // namespace
}  // namespace ravonde::testing
