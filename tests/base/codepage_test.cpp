#include "base/codepage.h"

#include <gtest/gtest.h>
#include <iconv.h>

#include <optional>
#include <stdexcept>
#include <string>

namespace ravonde {
namespace {

const char* const kChineseTexts[] = {
    "【天猫】爆款连衣裙 券后价￥19.9元，领券：https://uland.taobao.com/coupon/edetail?e=Ab",
    "复制这段话￥AbCd1234Ef￥后打开手机淘宝【剩余12张】",
    "全角：ＡＢＣ１２３，标点：“”‘’《》——……·",
    "繁體字與罕用字：丂乂亍",
};

// Empty when the texts are equal, else a few bytes of each from the first place they differ.
std::string FirstDifference(const std::string& actual, const std::string& expected) {
  if (actual == expected) return {};
  size_t at = 0;
  while (at < actual.size() && at < expected.size() && actual[at] == expected[at]) ++at;
  const size_t from = at < 4 ? 0 : at - 4;
  return "at byte " + std::to_string(at) + ": \"" + actual.substr(from, 12) + "\" instead of \"" +
         expected.substr(from, 12) + "\"";
}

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

// Text through iconv in one call; no value when some of it does not convert.
std::optional<std::string> IconvWhole(std::string_view text, const char* to, const char* from) {
  iconv_t cd = iconv_open(to, from);
  std::string out(text.size() * 4 + 16, '\0');
  char* in = const_cast<char*>(text.data());
  size_t inLeft = text.size();
  char* outPtr = out.data();
  size_t outLeft = out.size();
  size_t result = iconv(cd, &in, &inLeft, &outPtr, &outLeft);
  iconv_close(cd);
  if (result == static_cast<size_t>(-1)) return std::nullopt;
  out.resize(out.size() - outLeft);
  return out;
}

// UTF-8 of a code point of the Basic Multilingual Plane.
std::string Utf8Of(unsigned code) {
  std::string out;
  if (code < 0x80) {
    out += static_cast<char>(code);
  } else if (code < 0x800) {
    out += static_cast<char>(0xC0 | code >> 6);
    out += static_cast<char>(0x80 | (code & 0x3F));
  } else {
    out += static_cast<char>(0xE0 | code >> 12);
    out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (code & 0x3F));
  }
  return out;
}

TEST(CodePage, AsciiRunsBesideMultibyteCharactersConvertAsAWhole) {
  // ASCII bytes inside a character (trail bytes, GB18030's four-byte digits) stay with it.
  struct Case {
    const char* ansi;
    const char* utf8;
  } cases[] = {
      {"\x81\x40"
       "ab",
       "丂ab"},
      {"a\x81\x40\x81\x40"
       "b",
       "a丂丂b"},
      {"\x81\x61\x81\x7E~", "乤亊~"},
      {"x\x81\x30\x81\x30"
       "00",
       "x\u0080"
       "00"},
      {"ab\xD6\xD0"
       "cd\xCE\xC4",
       "ab中cd文"},
      {"\xFF"
       "ab\x81",
       "?ab?"},
      // Characters that took the two bytes of GBK's private-use ones, which then got four.
      {"\xA2\xE3\x83\x36\xC7\x39", "€\uE76C"},
      {"\xA8\xBF\x83\x36\xC8\x30", "\u01F9\uE7C8"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(AnsiToUtf8Text(c.ansi, "GB18030"), c.utf8) << c.utf8;
    if (std::string(c.utf8).find('?') == std::string::npos) {
      EXPECT_EQ(Utf8ToAnsiText(c.utf8, "GB18030"), c.ansi) << c.utf8;
    }
  }

  // Every character of the plane but the surrogates, in runs between ASCII words: twice, as
  // characters met before convert from what was kept of them.
  std::string utf8;
  for (unsigned code = 0x80; code <= 0xFFFF; ++code) {
    if ((code >= 0xD800 && code <= 0xDFFF) || !IconvWhole(Utf8Of(code), "GB18030", "UTF-8")) {
      continue;
    }
    utf8 += Utf8Of(code);
    if (code % 7 == 0) utf8 += "a1";
    if (code % 11 == 0) utf8 += "@";
  }
  const std::optional<std::string> ansi = IconvWhole(utf8, "GB18030", "UTF-8");
  ASSERT_TRUE(ansi.has_value());
  // Not EXPECT_EQ: a difference in 190 kB of text is no use printed, its first place is.
  for (int pass = 0; pass < 2; ++pass) {
    EXPECT_EQ(FirstDifference(Utf8ToAnsiText(utf8, "GB18030"), *ansi), "") << "pass " << pass;
  }
  EXPECT_EQ(FirstDifference(AnsiToUtf8Text(*ansi, "GB18030"), utf8), "");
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

// Text converted in one code page would be misread in another: once used, it stays.
TEST(CodePage, IsSetOnceForTheProcess) {
  const std::string used = AnsiCodePage();
  EXPECT_FALSE(used.empty());
  EXPECT_NO_THROW(SetAnsiCodePage(used));
  EXPECT_NO_THROW(SetAnsiCodePage(""));  // the build's, which the first use fixed
  EXPECT_THROW(SetAnsiCodePage(used == "GBK" ? "GB18030" : "GBK"), std::logic_error);
  EXPECT_EQ(AnsiCodePage(), used);
}

}  // namespace
}  // namespace ravonde
