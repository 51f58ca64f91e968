#include "conversion/text_steps.h"

#include <gtest/gtest.h>

#include <string>

#include "base/codepage.h"
#include "base/text_helpers.h"

namespace ravonde {
namespace {

TEST(Cleaning, RemovesRemainingCountNotesAndTokensOfTheFirstAuthor) {
  struct Case {
    const char* text;
    const char* conversion;  // before Conved
    const char* quick;       // before QuickConved
  } cases[] = {
      {"券【剩余12张】后", "券后", "券后"},
      {"【剩余张】【剩余1x张】", "【剩余张】【剩余1x张】", "【剩余张】【剩余1x张】"},
      // Eight to ten letters or digits for Conved; one or more up to the nearest yen sign for
      // QuickConved.
      {"a￥AbCd1234￥b", "ab", "ab"},
      {"a￥AbCd1234XY￥b", "ab", "ab"},
      {"a￥Ab1￥b", "a￥Ab1￥b", "ab"},
      {"a￥x￥b", "a￥x￥b", "ab"},
      {"a￥AbCd1234XYZ￥b", "a￥AbCd1234XYZ￥b", "ab"},
      {"a￥ab-cdefgh￥b", "a￥ab-cdefgh￥b", "a￥ab-cdefgh￥b"},
      {"￥1￥2￥", "￥1￥2￥", "2￥"},
      {"", "", ""},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(AnsiToUtf8Text(CleanBeforeConversion(Ansi(c.text))), c.conversion) << c.text;
    EXPECT_EQ(AnsiToUtf8Text(CleanBeforeQuickConversion(Ansi(c.text))), c.quick) << c.text;
  }
}

TEST(ReplaceLink, ReplacesOnlyWholeLinks) {
  struct Case {
    const char* text;
    const char* old;
    const char* replacement;
    const char* result;
  } cases[] = {
      // Every whole occurrence, whatever follows the link.
      {"买http://a.cn/x?id=1 再http://a.cn/x?id=1。", "http://a.cn/x?id=1", "N", "买N 再N。"},
      {"http://a.cn/x.", "http://a.cn/x", "N", "N."},
      {"(http://a.cn/x)", "http://a.cn/x", "N", "(N)"},
      // The beginning of a longer link, and a link inside a longer one, stay.
      {"http://a.cn/x?id=1 http://a.cn/x?id=12", "http://a.cn/x?id=1", "N",
       "N http://a.cn/x?id=12"},
      {"http://a.cn/x?id=12", "http://a.cn/x?id=1", "N", "http://a.cn/x?id=12"},
      {"http://b.cn/r?u=http://a.cn/x http://a.cn/x", "http://a.cn/x", "N",
       "http://b.cn/r?u=http://a.cn/x N"},
      // A replaced text that goes on after its link (a token, a blank) is matched as a whole.
      {"S ￥Tok123456￥ 【剩余5张】", "S ￥Tok123456￥", "", " 【剩余5张】"},
      {"http://a.cn/c  【剩余5张】", "http://a.cn/c ", "", " 【剩余5张】"},
      {"http://a.cn/c ￥T1￥ http://a.cn/c ￥T2￥", "http://a.cn/c ￥T2￥", "X",
       "http://a.cn/c ￥T1￥ X"},
      // Case-sensitive; a text that is no link is replaced wherever it stands.
      {"HTTP://a.cn/x http://A.cn/x", "http://a.cn/x", "N", "HTTP://a.cn/x http://A.cn/x"},
      {"ab ab", "ab", "c", "c c"},
      {"http://a.cn/x", "", "N", "http://a.cn/x"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(AnsiToUtf8Text(ReplaceLink(Ansi(c.text), Ansi(c.old), Ansi(c.replacement))), c.result)
        << c.text << " / " << c.old;
  }
}

TEST(TextSteps, FormatAmountsDatesAndIds) {
  EXPECT_EQ(AnsiToUtf8Text(RemainingNote(12)), " 【剩余12张】");
  EXPECT_EQ(AnsiToUtf8Text(RemainingNote(0)), " 【剩余0张】");

  struct Amount {
    int64_t units;
    const char* text;
  } amounts[] = {{299000, "29.9"}, {300000, "30"},    {500, "0.05"},         {0, "0"},
                 {-15000, "-1.5"}, {12345, "1.2345"}, {1000000000, "100000"}};
  for (const Amount& a : amounts) {
    EXPECT_EQ(ShortestAmountText(Currency::FromUnits(a.units)), a.text) << a.units;
  }

  EXPECT_EQ(ShortDateText(EncodeDateTime({2024, 5, 1, 13, 30, 0, 0})), "2024/5/1");
  EXPECT_EQ(ShortDateText(kFarFuture), "2099/12/31");

  EXPECT_EQ(PublisherIdText(123, 45, 67), "mm_123_45_67");
  EXPECT_EQ(PublisherIdText(123, -1, 67), "");
  EXPECT_EQ(PublisherIdText(123, 45, -1), "");
  EXPECT_EQ(Trim(" \t\r\n a b\x01 "), "a b");
  EXPECT_EQ(ReplaceAll("aaa", "aa", "b"), "ba");
}

}  // namespace
}  // namespace ravonde
