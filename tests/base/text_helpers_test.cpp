/*
 * Checks the markup, time, number and list helpers against small tables of inputs and expected
 * results. The literals here are UTF-8 while the text helpers work on ANSI bytes, so inputs pass
 * through Ansi on the way in and converted text through AnsiToUtf8Text on the way out. The sorting
 * tests depend on order: rows and sort state carry over from one call to the next, so a click's
 * expected result holds only after the clicks before it.
 */
#include "base/date_time.h"
#include "base/text_helpers.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <ctime>
#include <limits>
#include <string>
#include <vector>

#include "base/codepage.h"

namespace ravonde {
namespace {

TEST(HtmlToText, ConvertsHtmlToText) {
  struct Case {
    const char* html;
    const char* text;
  } cases[] = {
      // Line breaks; the closing tag goes as a tag, the ends are trimmed.
      {"<P>Hello<BR>World&NBSP;</p>", "Hello\r\nWorld"},
      {"一<br />二<Br/>三<bR>四", "一\r\n二\r\n三\r\n四"},
      {"a<p>b<p class=\"x\">c", "a\r\nbc"},
      // Entities are decoded before tags are removed, and "&amp;" last of the common ones.
      {"&lt;b&gt;粗体&lt;/b&gt;", "粗体"},
      {"a &amp;lt; b &AMP; c", "a &lt; b & c"},
      {"&quot;好&quot; &apos;货&apos;", "\"好\" '货'"},
      {"品牌&middot;旗舰店 &LDQUO;爆款&rdquo;", "品牌·旗舰店 “爆款”"},
      // Comments, styles, frames and scripts go whole, whatever their case.
      {"<STYLE type=\"text/css\">\r\np { color: red; }\r\n</STYLE>正文", "正文"},
      {"前<!-- a > b -->后", "前后"},
      {"<iframe src=\"https://x.com/\">框架内容</IFRAME>后", "后"},
      {"<SCRIPT type=\"text/javascript\">var a = 1 < 2;</script>ok", "ok"},
      // "<script>" without attributes is no element here; its tags go as tags.
      {"<script>var a;</script>ok", "var a;ok"},
      // A tag may span lines; each tag goes alone.
      {"<a\r\nhref=\"https://item.taobao.com/item.htm?id=1\">商品</a>链接", "商品链接"},
      {"<b>1</b> < 2", "1 < 2"},
      {" \t\r\n 文本\x01 ", "文本"},
      {"", ""},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(AnsiToUtf8Text(HtmlToText(Ansi(c.html))), c.text) << c.html;
  }
}

TEST(UnixSeconds, ConvertsWithoutTimeZoneShift) {
  // Day 25569 is 1970-01-01, so the half day after it is 12 hours, or 43200 seconds.
  EXPECT_EQ(ToUnixSeconds(25569.5), 43200);
  EXPECT_EQ(ToUnixSeconds(25569.0), 0);
  EXPECT_EQ(FromUnixSeconds(86400), 25570.0);
  EXPECT_EQ(FromUnixSeconds(0), 25569.0);
  EXPECT_EQ(FromUnixSeconds(-43200), 25568.5);
  // Halves go to the even neighbour: 1/256 and 3/256 of a day are 337.5 and 1012.5 seconds.
  EXPECT_EQ(ToUnixSeconds(25569.0 + 1.0 / 256), 338);
  // Rounding halves away from zero would give 1013 here, and adding 0.5 and flooring would give
  // -337 in the next check. Multiples of 1/256 are exact in a double, so these are true halves.
  EXPECT_EQ(ToUnixSeconds(25569.0 + 3.0 / 256), 1012);
  EXPECT_EQ(ToUnixSeconds(25569.0 - 1.0 / 256), -338);
  // A second is 1/86400 of a day, which binary cannot hold exactly, so the way back has to round;
  // cutting off the fraction could lose a second.
  for (int64_t seconds : {int64_t{1}, int64_t{-1}, int64_t{59}, int64_t{1463000000},
                          int64_t{1700000001}, int64_t{4102358399}}) {
    EXPECT_EQ(ToUnixSeconds(FromUnixSeconds(seconds)), seconds) << seconds;
  }
  // A value beyond the range of int64_t is clamped to its end.
  EXPECT_EQ(ToUnixSeconds(1e300), std::numeric_limits<int64_t>::max());
}

// Zero is a special argument: converted like the other values it would give -25569 * 86400 =
// -2209161600.
TEST(UnixSeconds, ZeroIsTheLocalTimeNow) {
  std::time_t now = std::time(nullptr);
  // The local clock's fields are read below as if they were UTC. At UTC+8 the expected value is
  // therefore 28800 more than now.
  std::tm local = LocalTimeOf(now);
#ifdef _WIN32
  const std::time_t localAsUtc = _mkgmtime(&local);
#else
  const std::time_t localAsUtc = timegm(&local);
#endif
  int64_t expected = static_cast<int64_t>(localAsUtc);
  // The clock may tick between the two readings, hence the tolerance of two seconds.
  EXPECT_NEAR(static_cast<double>(ToUnixSeconds(0)), static_cast<double>(expected), 2.0);
}

TEST(TextToInt64, ReadsSignedDecimalsOnly) {
  struct Case {
    const char* text;
    int64_t value;
  } cases[] = {
      {"12x", 0},
      {"-5", -5},
      {"+7", 7},
      {"0", 0},
      {"527628934571", 527628934571},
      {"9223372036854775807", std::numeric_limits<int64_t>::max()},
      {"-9223372036854775808", std::numeric_limits<int64_t>::min()},
      {"9223372036854775808", 0},
      {"-9223372036854775809", 0},
      {"", 0},
      {"-", 0},
      {"+-3", 0},
      {" 5", 0},
      {"5 ", 0},
      {"1.5", 0},
      {"0x10", 0},
      {"１２", 0},
  };
  for (const Case& c : cases) {
    // Overflow gives 0 like malformed text and is not clamped, so a result of 0 does not tell "0"
    // from a failure.
    EXPECT_EQ(TextToInt64(Ansi(c.text)), c.value) << c.text;
  }
}

TEST(CompareCellText, ComparesNumbersByValueAndTextWithoutCase) {
  struct Case {
    const char* a;
    const char* b;
    int result;
  } cases[] = {
      {"5%", "10%", -1},
      {"abc", "ABD", -1},
      {"9.9", "10", -1},
      {"", "", 0},
      {"10", "9", 1},
      {"19.90", "19.9", 0},
      {"5%", "5", 0},
      {"-2", "1", -1},
      {"+3", "3.0", 0},
      {"1e3", "999", 1},
      {"2.5E-1", ".3", -1},
      {"1e999", "1", 1},
      {"-1e999", "-1", -1},
      {"abc", "ABC", 0},
      {"ab", "abc", -1},
      {"a_", "aZ", 1},  // letters compare as capitals, so "_" comes after them
      // One side no number: text of both, "%" included.
      {"5%", "abc", -1},
      {"1,000", "999", -1},
      {"10%", "9a", -1},
      {"", "0", -1},
      {"中", "a", 1},
      {"中文", "中国", 1},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(CompareCellText(Ansi(c.a), Ansi(c.b)), c.result) << c.a << " vs " << c.b;
    // Swapping the sides must flip the sign, or a sort using this comparison would have no
    // consistent order.
    EXPECT_EQ(CompareCellText(Ansi(c.b), Ansi(c.a)), -c.result) << c.b << " vs " << c.a;
  }
}

// The cells of one column, top to bottom.
std::vector<std::string> Column(const ListRows& rows, size_t column) {
  std::vector<std::string> cells;
  for (const auto& row : rows) cells.push_back(row.size() > column ? row[column] : "-");
  return cells;
}

TEST(SortListByColumn, FirstClickSortsDescendingAndEachFurtherClickReverses) {
  ListRows rows = {
      {"连衣裙", "5%", "19.9"},
      {"T恤", "10%", "9.9"},
      {"短裤", "9.5%", "120"},
  };
  ListSortState state;
  struct Click {
    int column;
    // The column plus one, negative while descending; the added one lets column 0 carry a sign
    // too. Column 1 gives -2, then 2, and after a click on column 2 it starts again at -2.
    int stateAfter;
    std::vector<std::string> names;
  } clicks[] = {
      {1, -2, {"T恤", "短裤", "连衣裙"}},
      {1, 2, {"连衣裙", "短裤", "T恤"}},
      {1, -2, {"T恤", "短裤", "连衣裙"}},
      {2, -3, {"短裤", "连衣裙", "T恤"}},
      {1, -2, {"T恤", "短裤", "连衣裙"}},
      {0, -1, {"连衣裙", "短裤", "T恤"}},  // by bytes: 连 C1AC, 短 B6CC, then ASCII
  };
  for (const Click& click : clicks) {
    SortListByColumn(rows, click.column, state);
    EXPECT_EQ(state.s, click.stateAfter) << "column " << click.column;
    EXPECT_EQ(Column(rows, 0), click.names) << "column " << click.column;
  }
}

TEST(SortListByColumn, KeepsTheOrderOfEqualCellsAndOfRowsLackingTheCell) {
  ListRows rows = {{"a", "1"}, {"b", "2"}, {"c", "1"}, {"d", "2"}};
  ListSortState state;
  SortListByColumn(rows, 1, state);
  // Equal cells keep their order in both directions. Merely reversing b, d, a, c for the second
  // click would give c, a, d, b.
  EXPECT_EQ(Column(rows, 0), (std::vector<std::string>{"b", "d", "a", "c"}));
  SortListByColumn(rows, 1, state);
  EXPECT_EQ(Column(rows, 0), (std::vector<std::string>{"a", "c", "b", "d"}));

  // A row without the cell counts as equal to its neighbour. Taken as an empty text it would sort
  // below "5", and the descending click would put b first.
  ListRows uneven = {{"a"}, {"b", "5"}};
  ListSortState other;
  SortListByColumn(uneven, 1, other);
  EXPECT_EQ(Column(uneven, 0), (std::vector<std::string>{"a", "b"}));
  SortListByColumn(uneven, 1, other);
  EXPECT_EQ(Column(uneven, 0), (std::vector<std::string>{"a", "b"}));
}

}  // namespace
}  // namespace ravonde
