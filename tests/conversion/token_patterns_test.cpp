// The token table of the enhanced recognition on its own: what the table that comes with the
// program removes and keeps, a table the user wrote wrong, and a table read from its file.
#include "conversion/token_patterns.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "base/codepage.h"
#include "base/regex.h"
#include "base/small_file.h"
#include "support/temp_dir.h"

namespace ravonde {
namespace {

struct Cleaned {
  std::string text;                // UTF-8
  std::vector<std::string> names;  // of the patterns that removed something, in order
  std::vector<std::string> removed;
};

Cleaned Clean(const TokenTable& table, const std::string& utf8) {
  std::vector<TokenRemoval> removals;
  Cleaned out;
  out.text = AnsiToUtf8Text(table.Remove(Ansi(utf8), removals));
  for (const TokenRemoval& r : removals) {
    out.names.push_back(r.name);
    out.removed.push_back(AnsiToUtf8Text(r.text));
  }
  return out;
}

TEST(TokenTable, TheProgramsTableRemovesEveryFormOfTokenAndKeepsTheRest) {
  const TokenTable table = TokenTable::Default();
  EXPECT_TRUE(table.Problems().empty()) << table.Problems().front();
  struct Case {
    const char* text;
    const char* left;
    std::vector<std::string> names;
  } cases[] = {
      // Yen signs and the other delimiters, usually the same on both sides; 8 to 13 characters.
      {"复制￥AbCdEfGhIjK￥打开", "复制打开", {"符号口令"}},
      {"a€AbCdEfGhIjK€b₤Zx9AbCdEfGh₤c", "abc", {"符号口令", "符号口令"}},
      {"a$AbCdEfGhIjK$b¢AbCdEfGh12¢c", "abc", {"符号口令", "符号口令"}},
      {"a₳AbCdEfGhIjK₳b₴AbCdEfGhIjKL₴c₰AbCdEfGhIjKLM₰d",
       "abcd",
       {"符号口令", "符号口令", "符号口令"}},
      {"，￥AbCdEfGhIjK￥，【手淘】", "，，【手淘】", {"符号口令"}},
      // Nested forms and the one that looks like a link.
      {"口令(￥AbCdEfGhIjK￥)/:/打开", "口令打开", {"嵌套口令"}},
      {"口令7(￥AbCdEfGhIjK￥)/:/打开", "口令打开", {"嵌套口令"}},
      {"口令$AbCdEfGhIjK$://打开", "口令打开", {"链接式口令"}},
      {"👈￥AbCdEfGhIjK￥👉", "", {"表情口令"}},
      // Brackets and slashes: only bodies of letters and digits mixed.
      {"长按复制(Ab3dEfGhIjK)打开", "长按复制打开", {"括号口令"}},
      {"长按复制 /Ab3dEfGhIjK/ 打开", "长按复制  打开", {"斜杠口令"}},
      // Share codes on the line of a share link; the link stays for the walk.
      {"https://m.tb.cn/h.gT5s3kQ CZ0001 Ab3dEfGhIjK 好物",
       "https://m.tb.cn/h.gT5s3kQ  好物",
       {"分享码"}},
      {"https://m.tb.cn/h.gT5s3kQ CZ0001Ab3dEfGhIjK", "https://m.tb.cn/h.gT5s3kQ ", {"分享码"}},
      // Whole token forms: the lead-in word glued to the token, the code after it and the
      // "打开/" that follows go with it; the words around them stay.
      {"好物5覆👋ZHI7$8KQeT9UdRxk$:// HU7709,打開/ 快抢", "好物 快抢", {"整段口令"}},
      {"125 复制🔥FZ$8KQeT9UdRxk$://打开/", "125 ", {"整段口令"}},
      // A "复制" before a token is the first author's word.
      {"复制₤AbCdEfGhIjK₤打开", "复制打开", {"符号口令"}},
      {"看$8KQeT9UdRxk$:// HU7709 打开/。", "看。", {"链接式口令"}},
      {"https://m.tb.cn/h.gT5s3kQ?tk=Ab12Cd CZ007 「连衣裙」",
       "https://m.tb.cn/h.gT5s3kQ?tk=Ab12Cd 「连衣裙」",
       {"分享码"}},
      {"快4$ CZ321 hnUYT94XgHI$/抢", "快抢", {"断开口令"}},
      // Bodies with "_", emoji and unclosed delimiters, a digit before slashes, paired signs.
      {"，￥m_T0MqV￥，", "，，", {"下划线口令"}},
      {"看🎵AbCdEfGh12📲看₰AbCdEfGh12🎵看a:/😺AbCdEfGh12₤看",
       "看看看看",
       {"表情符号口令", "表情符号口令", "表情符号口令"}},
      {"（￥OZGjcQKQkLE \n下一行（￥OZGjcQKQkLE", " \n下一行", {"未闭口令", "未闭口令"}},
      {"买8/AbCdEfGh12//买", "买买", {"数字斜杠口令"}},
      {"0_0(AbCdEfGh12(/和「Ab3dEfGh12」和[Ab3dEfGh1]",
       "和和",
       {"符号对口令", "符号对口令", "符号对口令"}},
      // What is no token stays: another app's command among them.
      {"€8GuBq€3hPjHc€", "€8GuBq€3hPjHc€", {}},
      {"🔥Hot🔥 ￥OZGjc￥ 8/12// (AbCdEfGh12x 反复看 （￥12345678 ",
       "🔥Hot🔥 ￥OZGjc￥ 8/12// (AbCdEfGh12x 反复看 （￥12345678 ",
       {}},
      {"仅$19.99！原价￥29.9元(2件)", "仅$19.99！原价￥29.9元(2件)", {}},
      {"(iPhone)(ABCDEFGHIJK)(12345678901)", "(iPhone)(ABCDEFGHIJK)(12345678901)", {}},
      {"￥Ab1￥ ￥AbCdEfGhIjKLMN￥", "￥Ab1￥ ￥AbCdEfGhIjKLMN￥", {}},
      {"https://shop.example.cn/p/Ab3dEfGhIjK/x?id=CZ0001Ab3dEfGhIjK",
       "https://shop.example.cn/p/Ab3dEfGhIjK/x?id=CZ0001Ab3dEfGhIjK",
       {}},
      {"", "", {}},
  };
  for (const Case& c : cases) {
    const Cleaned cleaned = Clean(table, c.text);
    EXPECT_EQ(cleaned.text, c.left) << c.text;
    EXPECT_EQ(cleaned.names, c.names) << c.text;
  }
  // Each removal names the text it took.
  EXPECT_EQ(Clean(table, "x7(￥AbCdEfGhIjK￥)/:/y").removed,
            std::vector<std::string>{"7(￥AbCdEfGhIjK￥)/:/"});
}

TEST(TokenTable, AMatchThatCutsACharacterIsNoToken) {
  // The bytes D0 35 are the trail of "中" and the digit after it; C4 E3 is "你" whole.
  const TokenTable table = TokenTable::Parse("字节\t\\xD0\\x35|\\xC4\\xE3\n");
  ASSERT_EQ(table.size(), 1u);
  const Cleaned cleaned = Clean(table, "中5你");
  EXPECT_EQ(cleaned.text, "中5");
  EXPECT_EQ(cleaned.removed, std::vector<std::string>{"你"});
  // The same far from any byte that stands alone (an ASCII sign, a blank, a line break).
  std::string far;
  for (int i = 0; i < 50; ++i) far += "中";
  EXPECT_EQ(Clean(table, far + "5你").text, far + "5");
  EXPECT_EQ(Clean(table, "中 " + far + "5你中5").text, "中 " + far + "5中5");
  // Each removal tells where it began in the text.
  std::vector<TokenRemoval> removals;
  table.Remove(Ansi("中5你"), removals);
  ASSERT_EQ(removals.size(), 1u);
  EXPECT_EQ(removals[0].at, 3u);
  // 80 and FF begin no two-byte character: the byte after them is one of its own.
  const TokenTable letters = TokenTable::Parse("字母\tA\n");
  for (const std::string text : {"\x80"
                                 "AB",
                                 "\xFF"
                                 "AB"}) {
    removals.clear();
    EXPECT_EQ(letters.Remove(text, removals), text.substr(0, 1) + "B");
  }
}

TEST(TokenTable, LinesThatGiveNoPatternAreReportedAndLeftOut) {
  const TokenTable table = TokenTable::Parse(
      "# a comment\r\n"
      "\n"
      "星号\t\\*[a-z]+\\*\r\n"
      "坏的\t([a-z]+\n"
      "空的\t\n"
      "\\#[0-9]+\\#\n");
  ASSERT_EQ(table.size(), 2u);
  ASSERT_EQ(table.Problems().size(), 2u);
  EXPECT_TRUE(table.Problems()[0].starts_with("第4行：坏的：")) << table.Problems()[0];
  EXPECT_NE(table.Problems()[0].find("missing closing parenthesis"), std::string::npos);
  EXPECT_EQ(table.Problems()[1], "第5行：没有规则");
  const Cleaned cleaned = Clean(table, "a*bc*d#12#e");
  EXPECT_EQ(cleaned.text, "ade");
  EXPECT_EQ(cleaned.names, (std::vector<std::string>{"星号", "口令"}));
}

TEST(TokenTable, EachPatternKeepsItsOwnGroupsAndTheLeftmostTokenGoesFirst) {
  // The same group name twice, and back references by number: as each pattern alone.
  const TokenTable table = TokenTable::Parse(
      "甲\t(?<d>[0-9])x\\k<d>\n"
      "乙\t(?<d>[a-c])y\\k<d>\n"
      "丙\t(q)\\1\n"
      "丁\tq+\n");
  ASSERT_EQ(table.size(), 4u);
  EXPECT_TRUE(table.Problems().empty());
  const Cleaned cleaned = Clean(table, "qqq 1x1 1x2 aya ayc qq");
  EXPECT_EQ(cleaned.text, "  1x2  ayc ");
  EXPECT_EQ(cleaned.names, (std::vector<std::string>{"丙", "丁", "甲", "乙", "丙"}));
  // Where two begin at one place the earlier line wins; a longer match of a later one does not.
  const TokenTable ordered = TokenTable::Parse("短\tab\n长\tabcd\n");
  EXPECT_EQ(Clean(ordered, "xabcdx").text, "xcdx");
  // A pattern that matches nothing at a place removes nothing and holds up no other.
  const TokenTable empty = TokenTable::Parse("空\tz*\n词\tword\n");
  EXPECT_EQ(Clean(empty, "a word").names, std::vector<std::string>{"词"});
}

// Most patterns are tried only where the bytes they need stand: that must find what searching
// each pattern over the whole text finds, for the program's table and for what users write
// (look behinds, optional lead-ins, \K, and what the filter must stay away from: \G, verbs,
// back references).
TEST(TokenTable, TheFilteredSearchFindsWhatTheWholeSearchFinds) {
  const TokenTable users = TokenTable::Parse(
      "后\t(?<![0-9A-Z])[0-9]{0,2}(?:复|覆)[a-z]{2,4}\n"
      "起\t\\Gab\n"
      "断\tx(*COMMIT)y|zq\n"
      "回\t([a-c])\\1[0-9]\n"
      "保\tQ[0-9]+\\K[a-z]{3}\n"
      "选\t(?:0_0)?(?:[(\\[]|「)[A-Za-z0-9]{4}(?:\\)|」)\n"
      "空\t[0-9]*\n"
      "任\t.a\\b\n");
  ASSERT_EQ(users.size(), 8u) << users.Problems().front();
  std::vector<std::string> pieces;
  for (const char* utf8 : {"￥AbCdEfGhIjK￥",
                           "€8GuBq€3hPjHc€",
                           "5覆👋ZHI7$8KQeT9UdRxk$:// HU7709,打開/",
                           "ab",
                           "xy",
                           "zq",
                           "4$ CZ321 hnUYT94XgHI$/",
                           "0_0(AbCdEfGh12(/",
                           "「Ab3d」",
                           "(Ab3dEfGh12)",
                           "8/AbCdEfGh12//",
                           "https://m.tb.cn/h.gT5s3kQ CZ007 ",
                           "a:/😺AbCdEfGh12₤",
                           "（￥OZGjcQKQkLE ",
                           "复制",
                           "12复abc",
                           "Q12abc",
                           "aa1",
                           "ba",
                           "中",
                           "，",
                           "\n",
                           " ",
                           "7",
                           "Z",
                           "/",
                           "(",
                           "$"}) {
    pieces.push_back(Ansi(utf8));
  }
  // Bytes that begin a character and cut it off.
  pieces.push_back("\xD0");
  pieces.push_back("\x81\x30");
  std::mt19937 random(30);
  const TokenTable programs = TokenTable::Default();
  for (const TokenTable* filtered : {&users, &programs}) {
    const TokenTable whole = filtered->WithoutFilters();
    for (int n = 0; n < 3000; ++n) {
      std::string text;
      for (size_t count = random() % 12; count > 0; --count)
        text += pieces[random() % pieces.size()];
      std::vector<TokenRemoval> fast, slow;
      ASSERT_EQ(filtered->Remove(text, fast), whole.Remove(text, slow)) << AnsiToUtf8Text(text);
      ASSERT_EQ(fast.size(), slow.size()) << AnsiToUtf8Text(text);
      for (size_t i = 0; i < fast.size(); ++i) {
        EXPECT_EQ(fast[i].name, slow[i].name);
        EXPECT_EQ(fast[i].at, slow[i].at);
      }
    }
  }
}

TEST(TokenTable, APatternThatBacktracksWithoutEndIsReportedNotWaitedFor) {
  const TokenTable table = TokenTable::Parse("慢\t(a|aa)+$\n");
  ASSERT_EQ(table.size(), 1u);
  std::vector<TokenRemoval> removed;
  EXPECT_THROW(table.Remove(std::string(60, 'a') + "b", removed), RegexError);
}

TEST(TokenTable, TooLargeATableOrTooManyPatterns) {
  EXPECT_EQ(TokenTable::Parse(std::string(TokenTable::kMaxFileBytes + 1, '#')).size(), 0u);
  std::string many;
  for (size_t i = 0; i <= TokenTable::kMaxPatterns; ++i) many += "x" + std::to_string(i) + "y\n";
  const TokenTable table = TokenTable::Parse(many);
  EXPECT_EQ(table.size(), TokenTable::kMaxPatterns);
  ASSERT_EQ(table.Problems().size(), 1u);
  EXPECT_TRUE(table.Problems()[0].starts_with("第501行：")) << table.Problems()[0];
  EXPECT_EQ(TokenTable::Parse("长\t" + std::string(TokenTable::kMaxPatternBytes + 1, 'a')).size(),
            0u);
}

TEST(TokenTable, TheFileIsWrittenWithTheProgramsTableWhenThereIsNone) {
  testing::TempDir dir;
  const std::string file = (dir.path() / "TokenPatterns.txt").string();
  EXPECT_EQ(TokenTable::Load(file).size(), TokenTable::Default().size());
  EXPECT_EQ(ReadSmallFile(file, 1 << 20).value_or(""), DefaultTokenPatterns());

  // The user's own line is read with the rest.
  std::ofstream(file, std::ios::app) << "我的\tXYZ[0-9]{3}\n";
  const TokenTable extended = TokenTable::Load(file);
  EXPECT_EQ(extended.size(), TokenTable::Default().size() + 1);
  EXPECT_EQ(Clean(extended, "aXYZ123b").names, std::vector<std::string>{"我的"});

  // A file too large to be a table: the program's table, and why.
  std::ofstream(file, std::ios::trunc) << std::string(TokenTable::kMaxFileBytes + 1, '#');
  const TokenTable fallback = TokenTable::Load(file);
  EXPECT_EQ(fallback.size(), TokenTable::Default().size());
  ASSERT_FALSE(fallback.Problems().empty());
  EXPECT_NE(fallback.Problems()[0].find("使用内置规则"), std::string::npos);
}

// A table an earlier version wrote and the user never edited gives way to this version's; an
// edited one stays as the user left it.
TEST(TokenTable, AnEarlierVersionsUneditedTableIsReplacedAndAnEditedOneKept) {
  testing::TempDir dir;
  const std::string file = (dir.path() / "TokenPatterns.txt").string();
  const std::string earlier =
      testing::ReadFileBytes(testing::SourceDir() / "tests/conversion/earlier_token_patterns.txt");
  ASSERT_FALSE(earlier.empty());
  ASSERT_NE(earlier, DefaultTokenPatterns());

  testing::WriteFileBytes(file, earlier);
  EXPECT_EQ(TokenTable::Load(file).size(), TokenTable::Default().size());
  EXPECT_EQ(ReadSmallFile(file, 1 << 20).value_or(""), DefaultTokenPatterns());

  const std::string edited = earlier + "我的\tXYZ[0-9]{3}\n";
  testing::WriteFileBytes(file, edited);
  EXPECT_EQ(TokenTable::Load(file).size(), TokenTable::Parse(edited).size());
  EXPECT_EQ(ReadSmallFile(file, 1 << 20).value_or(""), edited);
}

}  // namespace
}  // namespace ravonde
