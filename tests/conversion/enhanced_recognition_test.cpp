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

#include "base/file_path.h"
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
  // A share link on one of the share hosts ("share", "share-c", "share-e").
  static std::string Share(const std::string& code, const std::string& host = "share") {
    return Sim().Url(host, "https", "/" + code);
  }
  // The user's own link and token for the dress of the demo, as the conversion writes them.
  std::string OwnLink() { return PromotionLink(kDress) + " " + OwnToken(); }
  std::string OwnToken() { return Token(PromotionLink(kDress), DressTitle(), Picture(kDress)); }
  static std::string DressTitle() {
    for (const CatalogueItem& item : Catalogue()) {
      if (item.id == kDress) return item.title;
    }
    return {};
  }
  static std::string Fill(std::string text, const std::string& key, const std::string& value) {
    for (size_t at = text.find(key); at != std::string::npos; at = text.find(key, at)) {
      text.replace(at, key.size(), value);
      at += value.size();
    }
    return text;
  }
  // The expected text (UTF-8) with the user's link and token in it.
  std::string Own(const std::string& expected) {
    return Fill(Fill(Fill(expected, "{own}", U(OwnLink())), "{url}", U(PromotionLink(kDress))),
                "{token}", U(OwnToken()));
  }
  bool Logged(const std::string& line) {
    const Lines lines = page_.LogLines();
    return std::find(lines.begin(), lines.end(), line) != lines.end();
  }
  static constexpr int64_t kDress = 560000000564;
};

// Texts in every form seen in groups: each keeps its words and gets the user's link in place of
// the shared one, with no token of the first author left; the user's token stands where the
// first author's first token stood.
TEST_F(EnhancedRecognitionTest, EveryFormComesOutWithTheUsersLinkAndNoForeignToken) {
  const std::string body = "AbCdEfGhIjK";
  struct Case {
    std::string name;
    std::string text;  // UTF-8; "{link}" stands for the product's link
    std::string link;  // the link of the text
    // UTF-8; "{own}" stands for the user's link and token, "{url}" and "{token}" for each.
    std::string expected;
    Lines removed;  // log lines of the cleaning
    bool useToken = true;
  };
  std::vector<Case> cases = {
      {"the app's own text",
       "【在售价】59.9元\n【券后价】49.9元\n【下单链接】{link}\n----------\n復制这段描述￥" + body +
           "￥后到【手淘】",
       Share("h.Item564"),
       "【在售价】59.9元\n【券后价】49.9元\n【下单链接】{url}\n----------"
       "\n復制这段描述{token}后到【手淘】",
       {"剔除符号口令：￥" + body + "￥"}},
      {"share link then Chinese, euro token",
       "{link}好物€" + body + "€，【抢】",
       Share("h.Click564"),
       "{url}好物{token}，【抢】",
       {"剔除符号口令：€" + body + "€"}},
      {"escaped share page, nested token",
       "买{link} 7(￥" + body + "￥)/:/",
       Share("h.Escaped"),
       "买{url} {token}",
       {"剔除嵌套口令：7(￥" + body + "￥)/:/"}},
      {"share code",
       "{link} CZ0001 Ab3dEfGhIjK",
       Share("h.Item564"),
       "{own} ",
       {"剔除分享码：CZ0001 Ab3dEfGhIjK"}},
      {"link-like token",
       "{link}\n$" + body + "$://",
       Share("h.Landing1"),
       "{url}\n{token}",
       {"剔除链接式口令：$" + body + "$://"}},
      {"emoji pair and brackets",
       "{link} 👈₴" + body + "₴👉 (Ab3dEfGhIjK)",
       ItemLink(kDress),
       "{url} {token} ",
       {"剔除表情口令：👈₴" + body + "₴👉", "剔除括号口令：(Ab3dEfGhIjK)"}},
      // Without the user's token in the text there is none to put in the first author's place.
      {"the user's token off",
       "{link}\n复制这条信息，￥" + body + "￥，到【手机淘宝】",
       ItemLink(kDress),
       "{url}\n复制这条信息，，到【手机淘宝】",
       {"剔除符号口令：￥" + body + "￥"},
       false},
  };
  for (const char* sign : {"₤", "$", "¢", "₳", "₰"}) {
    cases.push_back({std::string("delimiter ") + sign,
                     "{link}，复制" + (sign + body + sign),
                     ItemLink(kDress),
                     "{url}，复制{token}",
                     {"剔除符号口令：" + (sign + body + sign)}});
  }
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    settings_.useToken = c.useToken;
    page_.log.clear();
    NewPipeline();
    const std::string text = A(Fill(c.text, "{link}", U(c.link)));
    ASSERT_TRUE(pipeline_->Conved(text)) << U(page_.LogLines().back());
    EXPECT_EQ(U(rich_.GetText()), Own(c.expected));
    for (const std::string& line : c.removed) EXPECT_TRUE(Logged(line)) << line;
    if (c.link.find("/h.") != std::string::npos) {
      EXPECT_TRUE(Logged("识别分享链接 " + U(c.link)));
    }
  }
}

// This year's forms, on each of the app's share hosts: a token goes whole (its lead-in word,
// its code and the "打开/" after it) and the user's token stands in the first one's place; the
// words around them and another app's command stay. Off, every form stays as it was written.
TEST_F(EnhancedRecognitionTest, NewFormsGoWholeAndTheUsersTokenTakesTheFirstPlace) {
  struct Case {
    std::string name;
    std::string text;  // UTF-8; "{link}" stands for the product's link
    std::string link;
    std::string expected;  // UTF-8, with "{url}" and "{token}" for the user's
  };
  const std::string item = ItemLink(kDress);
  const std::vector<Case> cases = {
      {"lead-in word, code and 打開/",
       "好物推荐 {link}\n5覆👋ZHI7$8KQeT9UdRxk$:// HU7709,打開/ 直接下单",
       Share("h.Item564", "share-c"), "好物推荐 {url}\n{token} 直接下单"},
      {"code after the link, token with _",
       "{link}?tk=Ab12Cd CZ007 「连衣裙」\n复制这条信息，￥m_T0MqV￥，到【手机淘宝】",
       Share("h.Item564", "share-e"), "{url} 「连衣裙」\n复制这条信息，{token}，到【手机淘宝】"},
      {"emoji delimiters", "{link} 🎵AbCdEfGh12📲 快抢 ₰AbCdEfGh12🎵 a:/😺AbCdEfGh12₤", item,
       "{url} {token} 快抢  "},
      {"opener at the end of a line", "领券：{link}\n（￥OZGjcQKQkLE \n好评如潮",
       Share("h.Click564"), "领券：{url}\n{token} \n好评如潮"},
      {"digit and slashes", "{link} 8/AbCdEfGh12// 买", item, "{url} {token} 买"},
      {"paired signs", "{link}\n0_0(AbCdEfGh12(/ 或 「Ab3dEfGh12」", item, "{url}\n{token} 或 "},
      {"space-broken form", "{link} 4$ CZ321 hnUYT94XgHI$/ 速抢", item, "{url} {token} 速抢"},
      {"another app's command", "{link} €8GuBq€3hPjHc€ 复制￥AbCdEfGhIjK￥", item,
       "{url} €8GuBq€3hPjHc€ 复制{token}"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    settings_.EnhancedRecognition = true;
    page_.log.clear();
    NewPipeline();
    ASSERT_TRUE(pipeline_->Conved(A(Fill(c.text, "{link}", U(c.link)))))
        << U(page_.LogLines().back());
    EXPECT_EQ(U(rich_.GetText()), Own(c.expected));
    if (c.link != item) {
      const Lines lines = page_.LogLines();
      EXPECT_TRUE(std::any_of(lines.begin(), lines.end(), [&](const std::string& line) {
        return line.starts_with("识别分享链接 " + U(c.link));
      }));
    }

    // Off: only the link changes (the share links are not followed, so an item link here).
    settings_.EnhancedRecognition = false;
    NewPipeline();
    ASSERT_TRUE(pipeline_->Conved(A(Fill(c.text, "{link}", U(item) + " "))));
    EXPECT_EQ(U(rich_.GetText()), Fill(c.text, "{link}", U(OwnLink()) + " "));
  }
}

// The landing host's shop coupon and item addresses are told under the setting; without it they
// stay links that could not be told, as before.
TEST_F(EnhancedRecognitionTest, LandingHostCouponAndItemAddresses) {
  settings_.All2in1 = false;
  const std::string coupon =
      Sim().Url("coupon-landing", "https",
                "/quan/detail?sellerId=2200000123&activityId=5c0a0000000000000000000000000001");
  const std::string encrypted = Sim().Url("coupon-landing", "https", "/item/edetail?id=Ei9Zk2w564");
  const std::string text = A("领券 ") + coupon + A(" 下单 ") + encrypted;
  ASSERT_TRUE(pipeline_->Conved(text)) << U(page_.LogLines().back());
  EXPECT_EQ(U(rich_.GetText()), "领券 " + U(coupon) + " 【剩余88张】 下单 " + U(OwnLink()));
  EXPECT_TRUE(Logged("优惠券：5元店铺优惠券。"));

  // An encrypted id whose page names no item is no product.
  const std::string gone = Sim().Url("coupon-landing", "https", "/item/edetail?id=Gone0000");
  EXPECT_FALSE(pipeline_->Conved(A("下单 ") + gone));
  EXPECT_TRUE(Logged("未能识别的链接 " + U(gone)));

  settings_.EnhancedRecognition = false;
  page_.log.clear();
  NewPipeline();
  EXPECT_FALSE(pipeline_->Conved(text));
  EXPECT_TRUE(Logged("未能识别的链接 " + U(coupon)));
  EXPECT_TRUE(Logged("未能识别的链接 " + U(encrypted)));
}

// Whatever the setting, a host is the same in any letter case: an item link whose host is
// written in capitals is an item link (told without being fetched).
TEST_F(EnhancedRecognitionTest, HostsAreTheSameInAnyLetterCase) {
  // A name under "localhost" (a link needs a dot in its host): were it fetched, the fetch would
  // stay on this machine.
  build_.mallItemHost = "detail.localhost:9";
  for (bool enhanced : {false, true}) {
    SCOPED_TRACE(enhanced ? "on" : "off");
    settings_.EnhancedRecognition = enhanced;
    NewPipeline();
    const std::string link = "https://Detail.LocalHost:9/item.htm?id=" + std::to_string(kDress);
    ASSERT_TRUE(pipeline_->Conved(A("买 ") + link)) << U(page_.LogLines().back());
    EXPECT_EQ(U(rich_.GetText()), "买 " + U(OwnLink()));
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

// Users' folders often have Chinese names: the conversion writes its table into, and reads it
// from, a program folder whose path has some (on Windows through the system's wide calls).
TEST_F(EnhancedRecognitionTest, AProgramFolderWithChineseCharactersServesTheConversion) {
  const std::filesystem::path folder = dir_.path() / FilePath("用户") / FilePath("程序");
  std::filesystem::create_directories(folder);
  build_.programFolder = PathText(folder);
  library_ = std::make_unique<MaterialLibrary>(PathText(folder / FilePath("素材.udb")));
  NewPipeline();
  const std::filesystem::path table = folder / ConversionPipeline::kTokenPatternsFile;

  ASSERT_TRUE(pipeline_->Conved(A("买 ") + ItemLink(kDress) + A(" €AbCdEfGhIjK€")));
  EXPECT_EQ(U(rich_.GetText()), "买 " + U(OwnLink()));
  EXPECT_TRUE(std::filesystem::is_regular_file(table));
  ASSERT_EQ(library_->ListTexts().size(), 1u);
  EXPECT_EQ(library_->ListTexts()[0].auctionId, kDress);

  // The user's own rule in that folder is the one applied.
  std::ofstream(table, std::ios::trunc) << "星号\t\\*[a-z]{4}\\*\n";
  ASSERT_TRUE(pipeline_->Conved(A("买 ") + ItemLink(kDress) + " *abcd*"));
  EXPECT_TRUE(Logged("剔除星号：*abcd*"));
  EXPECT_EQ(U(rich_.GetText()), "买 " + U(OwnLink()));
}

TEST_F(EnhancedRecognitionTest, AWrongTableIsReportedAndTheRestOfItWorks) {
  std::ofstream(dir_.path() / ConversionPipeline::kTokenPatternsFile)
      << "坏的\t([a-z\n星号\t\\*[a-z]{4}\\*\n";
  ASSERT_TRUE(pipeline_->Conved(ItemLink(kDress) + A(" *abcd* ￥AbCdEfGhIj￥")));
  // The yen-sign tokens go whatever the table says; the user's token takes the place of the
  // table's token.
  EXPECT_EQ(U(rich_.GetText()), U(PromotionLink(kDress)) + " " + U(OwnToken()) + " ");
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
