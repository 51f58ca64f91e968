#include "base/codepage.h"

#include <gtest/gtest.h>

#include <string>

namespace ravonde {
namespace {

const char* const kChineseTexts[] = {
    "【天猫】爆款连衣裙 券后价￥19.9元，领券：https://uland.taobao.com/coupon/edetail?e=Ab",
    "复制这段话￥AbCd1234Ef￥后打开手机淘宝【剩余12张】",
    "全角：ＡＢＣ１２３，标点：“”‘’《》——……·",
    "繁體字與罕用字：丂乂亍",
};

TEST(CodePage, ChineseTextRoundTripsThroughGbkAndGb18030Alike) {
  for (const char* text : kChineseTexts) {
    std::string gbk = Utf8ToAnsiText(text, "GBK");
    std::string gb18030 = Utf8ToAnsiText(text, "GB18030");
    EXPECT_EQ(gbk, gb18030) << text;
    EXPECT_EQ(AnsiToUtf8Text(gbk, "GBK"), text);
    EXPECT_EQ(AnsiToUtf8Text(gb18030, "GB18030"), text);
  }
  EXPECT_EQ(Utf8ToAnsiText("中文", "GBK"), "\xD6\xD0\xCE\xC4");
}

TEST(CodePage, LongTextConvertsWhole) {
  std::string text;
  for (int i = 0; i < 3000; ++i) text += kChineseTexts[i % 4];
  std::string ansi = Utf8ToAnsiText(text, "GB18030");
  EXPECT_EQ(AnsiToUtf8Text(ansi, "GB18030"), text);
}

TEST(CodePage, EmojiSurviveGb18030AndBecomeQuestionMarksUnderGbk) {
  const char* text = "好物推荐😀🔥第二件0元";
  EXPECT_EQ(AnsiToUtf8Text(Utf8ToAnsiText(text, "GB18030"), "GB18030"), text);
  EXPECT_EQ(AnsiToUtf8Text(Utf8ToAnsiText(text, "GBK"), "GBK"), "好物推荐??第二件0元");
}

TEST(CodePage, InvalidUtf8BecomesQuestionMarks) {
  struct Case {
    const char* utf8;
    const char* ansi;
  } cases[] = {
      {"a\xFF-", "a?-"},
      {"\x80", "?"},
      {"\xC0\xAF", "??"},            // overlong "/"
      {"\xED\xA0\x80", "???"},       // a surrogate
      {"\xF5\x80\x80\x80", "????"},  // beyond U+10FFFF
  };
  for (const char* codePage : {"GBK", "GB18030"}) {
    for (const Case& c : cases) {
      EXPECT_EQ(Utf8ToAnsiText(c.utf8, codePage), c.ansi) << codePage;
    }
    // A sequence cut short, at the end or before another character.
    for (const char* cut : {"\xE4\xB8", "\xE4\xB8z", "\xF0\x9F\x98"}) {
      std::string ansi = Utf8ToAnsiText(cut, codePage);
      ASSERT_FALSE(ansi.empty()) << codePage;
      EXPECT_EQ(ansi.find_first_not_of("?z"), std::string::npos) << codePage << ": " << ansi;
    }
    EXPECT_EQ(Utf8ToAnsiText(std::string("中\xE4\xB8文", 8), codePage),
              Utf8ToAnsiText("中", codePage) + "??" + Utf8ToAnsiText("文", codePage));
  }
}

TEST(CodePage, InvalidAnsiBytesBecomeQuestionMarks) {
  for (const char* codePage : {"GBK", "GB18030"}) {
    EXPECT_EQ(AnsiToUtf8Text("\xFF", codePage), "?") << codePage;
    EXPECT_EQ(AnsiToUtf8Text("a\xFF-", codePage), "a?-") << codePage;
    EXPECT_EQ(AnsiToUtf8Text("a\x81", codePage), "a?") << codePage;  // a lead byte at the end
    EXPECT_EQ(AnsiToUtf8Text("\xD6\xD0\xFF\xCE\xC4", codePage), "中?文") << codePage;
  }
}

TEST(CodePage, EmptyInEmptyOut) {
  for (const char* codePage : {"GBK", "GB18030"}) {
    EXPECT_EQ(Utf8ToAnsiText("", codePage), "");
    EXPECT_EQ(AnsiToUtf8Text("", codePage), "");
  }
  EXPECT_EQ(Ansi(""), "");
  EXPECT_EQ(AnsiToUtf8Text(""), "");
}

TEST(CodePage, TheProgramsCodePageKeepsEmoji) {
  EXPECT_EQ(AnsiToUtf8Text(Ansi("券后😀")), "券后😀");
}

}  // namespace
}  // namespace ravonde
