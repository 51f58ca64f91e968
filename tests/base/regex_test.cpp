#include "base/regex.h"

#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

#include "base/codepage.h"

namespace ravonde {
namespace {

// The link pattern of the link discovery, as it stands there.
constexpr const char* kLinkPattern =
    R"((http|ftp|https):\/\/[\w\-_]+(\.[\w\-_]+)+([\w\-\.,@?^=%&:/~\+#]*[\w\-\@?^=%&amp;/~\+#])?)";

// Texts and results are written here in UTF-8 and matched as ANSI text, as in the program.
std::string Match(const char* text, const char* pattern, int group = 0) {
  return AnsiToUtf8Text(RegexMatch(Ansi(text), pattern, group));
}

std::vector<std::string> MatchAll(const std::string& text, const char* pattern) {
  std::vector<std::string> found;
  for (const std::string& m : RegexMatchAll(Ansi(text), pattern)) {
    found.push_back(AnsiToUtf8Text(m));
  }
  return found;
}

std::string Replace(const char* text, const char* pattern, const char* replacement) {
  return AnsiToUtf8Text(RegexReplace(Ansi(text), pattern, Ansi(replacement)));
}

TEST(Regex, MatchesBytesOfAnsiText) {
  struct Case {
    const char* text;
    const char* pattern;
    const char* match;  // "" when there is none
  } cases[] = {
      // A Chinese character is two bytes.
      {"中", "^..$", "中"},
      {"中a", "^..$", ""},
      {"中文", "^.{4}$", "中文"},
      {"价格中", "格..", "格中"},
      // \w and \d are ASCII only, so Chinese bytes and full-width digits are none of them.
      {"中文abc_9字", "\\w+", "abc_9"},
      {"中", "\\w", ""},
      {"１２3", "\\d+", "3"},
      {"中", "[\\x80-\\xff]{2}", "中"},
      // Case-sensitive unless the pattern says otherwise.
      {"HTTP://a", "http", ""},
      {"HTTP://a", "(?i)http", "HTTP"},
      // "." spans line breaks; "^" and "$" only at the ends of the whole text.
      {"a\r\nb", "a.+b", "a\r\nb"},
      {"<p\r\nclass=x>", "<.+?>", "<p\r\nclass=x>"},
      {"abc\n", "abc$", ""},
      {"abc", "abc$", "abc"},
      {"x\nabc", "^abc", ""},
      // Greedy unless followed by "?".
      {"<a><b>", "<.+>", "<a><b>"},
      {"<a><b>", "<.+?>", "<a>"},
      // Chinese in the pattern matches the same character of the text.
      {"价格：【剩余12张】", "【剩余\\d+张】", "【剩余12张】"},
      {"￥AbCd1234￥", "￥[a-zA-Z0-9]+?￥", "￥AbCd1234￥"},
      // Also a character whose second byte is an ASCII sign ("東" ends in "|", "淺" in "\").
      {"東京123", "東京\\d+", "東京123"},
      {"顏色:淺3", "淺\\d", "淺3"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Match(c.text, c.pattern), c.match) << c.text << " ~ " << c.pattern;
  }
}

TEST(Regex, AClassOfOneByteTakesHalfAChineseCharacter) {
  std::string ansi = Ansi("中");
  ASSERT_EQ(ansi.size(), 2u);
  EXPECT_EQ(RegexMatch(ansi, "[^a]"), ansi.substr(0, 1));
}

TEST(Regex, ReturnsTheAskedGroup) {
  const char* link = "https://uland.taobao.com/coupon/edetail?activityId=abc&itemId=5566&";
  EXPECT_EQ(Match(link, "itemId=(\\d+)", 1), "5566");
  EXPECT_EQ(Match(link, "(activityId)=(\\w+)", 2), "abc");
  EXPECT_EQ(Match(link, "itemId=(\\d+)", 0), "itemId=5566");
  EXPECT_EQ(Match(link, "itemId=(\\d+)", 2), "");
  EXPECT_EQ(Match(link, "itemId=(\\d+)", -1), "");
  EXPECT_EQ(Match(link, "(x)?itemId", 1), "");  // a group that took no part
  EXPECT_EQ(Match("_tb_token_=e3f1a;cna=1", "_tb_token_=(.+?);", 1), "e3f1a");
  EXPECT_EQ(Match("cna=1; _tb_token_=e3f1a", "_tb_token_=(.+?);", 1), "");
}

TEST(Regex, APatternThatDoesNotCompileMatchesNothing) {
  for (const char* bad : {"(", "[a-", "a{2,1}", "\\", "(?<n>a)(?<n>b)"}) {
    EXPECT_EQ(RegexMatch("a(b[c\\", bad), "") << bad;
    EXPECT_TRUE(RegexMatchAll("a(b[c\\", bad).empty()) << bad;
    EXPECT_EQ(RegexReplace("a(b[c\\", bad, "#"), "a(b[c\\") << bad;
  }
}

TEST(Regex, ReplacesEveryMatchLiterally) {
  struct Case {
    const char* text;
    const char* pattern;
    const char* replacement;
    const char* result;
  } cases[] = {
      {"a1b22c", "\\d+", "#", "a#b#c"},
      {"abc", "\\d+", "#", "abc"},
      {"", "\\d+", "#", ""},
      {"aaaa", "aa", "b", "bb"},  // without overlap
      {"a1b2", "(\\d)", "$1\\1&", "a$1\\1&b$1\\1&"},
      {"1x2", "\\d", "", "x"},
      {"商品价格19.9元", "\\d+\\.\\d+", "￥", "商品价格￥元"},
      // Empty matches: the search moves on one byte after each.
      {"abc", "x*", "-", "-a-b-c-"},
      {"baaac", "a*", "-", "-b--c-"},
      {"ab", "", "|", "|a|b|"},
      {"", "x*", "-", "-"},
      {"abc", "^", ">", ">abc"},
      {"abc", "$", "<", "abc<"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Replace(c.text, c.pattern, c.replacement), c.result) << c.text << " ~ " << c.pattern;
  }
}

TEST(Regex, MatchAllListsEveryMatchInOrder) {
  EXPECT_EQ(MatchAll("a1b22c333", "\\d+"), (std::vector<std::string>{"1", "22", "333"}));
  EXPECT_EQ(MatchAll("ab", "x*"), (std::vector<std::string>{"", "", ""}));
  EXPECT_TRUE(MatchAll("abc", "\\d").empty());
  EXPECT_EQ(MatchAll("中a文b", "[a-z]"), (std::vector<std::string>{"a", "b"}));
}

TEST(Regex, FindsTheLinksOfPromotionalTexts) {
  struct Case {
    const char* text;
    std::vector<std::string> links;
  } cases[] = {
      // A link ends before the first Chinese character.
      {"领券：https://uland.taobao.com/coupon/edetail?e=Ab%3D12&activityId=7c3e下单立减",
       {"https://uland.taobao.com/coupon/edetail?e=Ab%3D12&activityId=7c3e"}},
      // ";" and "&amp;" are kept at the end.
      {"http://s.click.taobao.com/t?e=m%3D2%26s%3Dx;",
       {"http://s.click.taobao.com/t?e=m%3D2%26s%3Dx;"}},
      {"<a href=\"https://item.taobao.com/item.htm?id=1&amp;\">",
       {"https://item.taobao.com/item.htm?id=1&amp;"}},
      // A trailing comma or full stop is not part of the link; quotes and brackets end it.
      {"看这里 http://detail.tmall.com/item.htm?id=5566, 还有",
       {"http://detail.tmall.com/item.htm?id=5566"}},
      {"【https://m.tb.cn/h.Vx3yZ】", {"https://m.tb.cn/h.Vx3yZ"}},
      {"'ftp://files.example.com/a.txt'.", {"ftp://files.example.com/a.txt"}},
      // The scheme must be in lower case.
      {"HTTPS://item.taobao.com/item.htm?id=1 Http://item.taobao.com/item.htm?id=2", {}},
      // A host needs a dot.
      {"http://localhost/x", {}},
      // The same link twice is found twice, emoji around it or not.
      {"😀https://item.taobao.com/item.htm?id=9😀再来https://item.taobao.com/item.htm?id=9",
       {"https://item.taobao.com/item.htm?id=9", "https://item.taobao.com/item.htm?id=9"}},
      {"【淘宝】￥AbCd1234Ef￥ 复制这段话打开手机淘宝", {}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(MatchAll(c.text, kLinkPattern), c.links) << c.text;
  }
}

TEST(Regex, RemovesOldNotesAndTokensFromPromotionalTexts) {
  const char* notes = "【剩余\\d+张】";
  const char* fullTokens = "￥[a-zA-Z0-9]{8,10}￥";
  const char* anyTokens = "￥[a-zA-Z0-9]+?￥";
  struct Case {
    const char* text;
    const char* pattern;
    const char* result;
  } cases[] = {
      {"爆款连衣裙【剩余12张】\r\n领券https://uland.taobao.com/coupon/edetail?e=x 【剩余3张】",
       notes, "爆款连衣裙\r\n领券https://uland.taobao.com/coupon/edetail?e=x "},
      {"【剩余张】【剩余12件】", notes, "【剩余张】【剩余12件】"},
      {"复制￥AbCd1234Ef￥打开手机淘宝", fullTokens, "复制打开手机淘宝"},
      {"￥Ab12CdEf￥和￥abc￥和￥AbCd1234EfG￥", fullTokens, "和￥abc￥和￥AbCd1234EfG￥"},
      {"￥a￥和￥AbCd1234EfG￥", anyTokens, "和"},
      {"￥￥和￥中文￥", anyTokens, "￥￥和￥中文￥"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Replace(c.text, c.pattern, ""), c.result) << c.text << " ~ " << c.pattern;
  }
}

// Backtracking through a repeated group over a long text needs far more than the JIT's default
// stack; the match must still be found.
TEST(Regex, MatchesLongTextsWithRepeatedGroups) {
  std::string link = "https://a";
  for (int i = 0; i < 200000; ++i) link += ".b";
  link += "/x?y=1";
  std::string text = Ansi("链接") + link + Ansi("结束");
  std::vector<std::string> found = RegexMatchAll(text, kLinkPattern);
  ASSERT_EQ(found.size(), 1u);
  EXPECT_EQ(found[0], link);

  std::string body(1 << 20, 'a');
  EXPECT_EQ(RegexMatch("<" + body + ">", "<(a|b)+?>", 0).size(), body.size() + 2);
}

// Nested repetition backtracks without end before the engine reaches the "x" that matches: its
// match limit ends the search, which must not read as "no match".
TEST(Regex, EngineLimitIsAnErrorNotANoMatch) {
  const std::string text = std::string(40, 'a') + "!x";
  const char* pattern = "(a+)+b|x";
  EXPECT_THROW(RegexReplace(text, pattern, "-"), RegexError);
  EXPECT_THROW(RegexMatch(text, pattern), RegexError);
  EXPECT_THROW(RegexMatchAll(text, pattern), RegexError);
  try {
    RegexReplace(text, pattern, "-");
  } catch (const RegexError& error) {
    EXPECT_NE(std::string(error.what()).find("match limit"), std::string::npos) << error.what();
  }
  // The same pattern still works on texts it can finish, before and after the failure.
  EXPECT_EQ(RegexReplace("aa!x", pattern, "-"), "aa!-");
}

TEST(Regex, ThreadsShareTheCompiledPatterns) {
  std::vector<std::thread> threads;
  std::vector<int> failures(4, 0);
  for (int t = 0; t < 4; ++t) {
    threads.emplace_back([t, &failures] {
      for (int i = 0; i < 300; ++i) {
        std::string number = std::to_string(i % 50);
        // Shared patterns, and patterns each thread compiles for itself at the same time.
        if (RegexMatch("id=" + number + "&", "id=(\\d+)&", 1) != number) ++failures[t];
        std::string own = "t" + std::to_string(t) + "x" + number;
        if (RegexReplace("a" + own + "b", own, "-") != "a-b") ++failures[t];
      }
    });
  }
  for (auto& thread : threads) thread.join();
  EXPECT_EQ(failures, std::vector<int>(4, 0));
}

}  // namespace
}  // namespace ravonde
