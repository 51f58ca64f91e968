// The rules of the orders page: keywords, dates, the lines as shown, their sorting and the
// paging of the matching orders over report pages.
#include "app/pages/order_page.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "base/codepage.h"
#include "base/text_helpers.h"

namespace ravonde {
namespace {

DateTime Day(int year, int month, int day) {
  return EncodeDateTime({year, month, day});
}

// A payment with every amount and date filled whatever its status, so an empty cell in a line
// comes from the status and not from missing data. The fee has four decimals to show how it is cut
// to cents, and the title is given in UTF-8 and stored as ANSI.
TPayment Payment(int64_t id, int status, const std::string& title = "t") {
  TPayment p;
  p.taobaoTradeParentId = id;
  p.payStatus = status;
  p.auctionTitle = Ansi(title);
  p.auctionNum = 2;
  p.createTime = EncodeDateTime({2026, 3, 1, 9, 5, 7});
  p.earningTime = EncodeDateTime({2026, 3, 9, 23, 59, 59});
  p.totalAlipayFee = *Currency::Parse("19.9");
  p.fee = *Currency::Parse("1.2345");
  p.realPayFee = *Currency::Parse("18.5");
  return p;
}

TEST(OrderKeyword, OrderNumbersMustBeIntegersTitlesAnything) {
  struct Case {
    OrderQueryKind kind;
    const char* typed;
    std::string error;
  };
  const std::string missing = Ansi("请输入订单号。");
  const std::string notDigits = Ansi("订单号必须是数字。");
  // The keyword is trimmed before it is judged: outer blanks and line ends go, while the inner
  // space of "1234 5678" stays and fails. Twenty nines are all digits but exceed 64 bits, so they
  // are refused too. An empty title is allowed and matches every order.
  for (const Case& c :
       {Case{kQueryByOrderNumber, " \t\r\n", missing}, Case{kQueryByOrderNumber, "12ab", notDigits},
        Case{kQueryByOrderNumber, "1234 5678", notDigits},
        Case{kQueryByOrderNumber, "99999999999999999999", notDigits},
        Case{kQueryByOrderNumber, " 3618020604000097\n", ""}, Case{kQueryByOrderNumber, "4000", ""},
        Case{kQueryByTitle, "", ""}, Case{kQueryByTitle, "abc 12", ""}}) {
    SCOPED_TRACE(c.typed);
    EXPECT_EQ(OrderKeywordError(c.kind, OrderKeyword(c.typed)), c.error);
  }
}

TEST(OrderKeyword, MatchesAPartOfTheNumberOrOfTheTitleExactly) {
  TPayment p = Payment(3618020604000097, 12, "夏季纯棉T恤");
  EXPECT_TRUE(OrderMatches(p, kQueryByOrderNumber, "0604"));
  EXPECT_TRUE(OrderMatches(p, kQueryByOrderNumber, "3618020604000097"));
  EXPECT_FALSE(OrderMatches(p, kQueryByOrderNumber, "3618020604000098"));
  EXPECT_TRUE(OrderMatches(p, kQueryByTitle, ""));
  EXPECT_TRUE(OrderMatches(p, kQueryByTitle, Ansi("T恤")));
  EXPECT_FALSE(OrderMatches(p, kQueryByTitle, Ansi("t恤"))) << "case-sensitive";
}

TEST(OrderDates, StartLimitsAndTheRangeRule) {
  // The time of day is dropped. With today 2026-03-01 the earliest day is 2025-12-02, which makes
  // 90 days with today counted; the latest is tomorrow, though "to" starts at today.
  OrderDates dates = StartOrderDates(EncodeDateTime({2026, 3, 1, 15, 30, 0}));
  const DateTime today = Day(2026, 3, 1);
  EXPECT_EQ(dates.earliest, today - 89);
  EXPECT_EQ(dates.latest, Day(2026, 3, 2));
  EXPECT_EQ(dates.from, today - 89);
  EXPECT_EQ(dates.to, today);
  EXPECT_EQ(dates.toEarliest, today - 89);

  // "toEarliest" follows "from" on each change, but "to" moves only when it would otherwise lie
  // before "from".
  ChangeFromDate(dates, today - 10);
  EXPECT_EQ(dates.to, today) << "an earlier from leaves to";
  EXPECT_EQ(dates.toEarliest, today - 10);
  ChangeFromDate(dates, Day(2026, 3, 2));
  EXPECT_EQ(dates.to, Day(2026, 3, 2)) << "a later from takes to along";
  EXPECT_EQ(dates.toEarliest, Day(2026, 3, 2));
}

TEST(OrderDates, RangesTheReportRefuses) {
  // One second past midnight: the limits must count from the day and not from this moment, or
  // today - 89 would already be a second too early.
  const DateTime now = EncodeDateTime({2026, 3, 1, 0, 0, 1});
  const DateTime today = Day(2026, 3, 1);
  struct Case {
    DateTime from, to;
    bool refused;
  };
  // Both ends are inclusive: 89 days back and tomorrow pass, one day further on either side is
  // refused.
  for (const Case& c :
       {Case{today - 89, today + 1, false}, Case{today, today, false}, Case{today, today - 1, true},
        Case{today - 90, today, true}, Case{today, today + 2, true}}) {
    SCOPED_TRACE(::testing::Message() << c.from - today << ".." << c.to - today);
    EXPECT_EQ(!OrderRangeError(c.from, c.to, now).empty(), c.refused);
  }
  EXPECT_EQ(OrderRangeError(today, today - 1, now), Ansi("开始日期不能晚于结束日期。"));
}

TEST(OrderLine, CellsAndColourByStatus) {
  struct Case {
    int status;
    int statusClass;
    std::vector<std::string> cells;
  };
  const std::string head[] = {"3618020604000097", "2026-03-01 09:05:07", Ansi("商品"), "2"};
  // Appends the five cells that depend on the status to the four that are the same for all, giving
  // nine columns.
  auto with = [&](std::vector<std::string> rest) {
    std::vector<std::string> cells(std::begin(head), std::end(head));
    cells.insert(cells.end(), rest.begin(), rest.end());
    return cells;
  };
  // Status 12 shows the amount and the fee, 3 adds the earning date and its figures, and 13 and 14
  // leave all five cells empty. The fee of 1.2345 appears as 1.23. A status without a colour of
  // its own, such as 14, gets class 0.
  for (const Case& c :
       {Case{12, 1, with({"19.90", "1.23", "", "", ""})},
        Case{3, 2, with({"19.90", "1.23", "2026-03-09 23:59:59", "18.50", "1.23"})},
        Case{13, 3, with({"", "", "", "", ""})}, Case{14, 0, with({"", "", "", "", ""})}}) {
    SCOPED_TRACE(c.status);
    OrderLine line = MakeOrderLine(Payment(3618020604000097, c.status, "商品"));
    EXPECT_EQ(line.statusClass, c.statusClass);
    EXPECT_EQ(line.cells, c.cells);
  }
}

TEST(OrderLine, FeesAddUpExactly) {
  TPayments lines(2);
  lines[0].fee = *Currency::Parse("1.25");
  lines[1].fee = *Currency::Parse("2.50");
  EXPECT_EQ(TotalFee(lines).ToText(), "3.75");
  // Ten lines of 0.1 are 1.00, which binary floating point misses.
  TPayments tenths(10);
  for (TPayment& p : tenths) p.fee = *Currency::Parse("0.1");
  EXPECT_EQ(TotalFee(tenths), Currency::FromInteger(1));
}

std::vector<std::string> Column(const std::vector<OrderLine>& lines, int column) {
  std::vector<std::string> cells;
  for (const OrderLine& line : lines) cells.push_back(line.cells[column]);
  return cells;
}

TEST(OrderLine, SortsMoneyByValueDatesAsTextEmptyCellsLowest) {
  std::vector<OrderLine> lines;
  const char* paid[] = {"9.90", "", "120.00", "10.50", ""};
  const char* created[] = {"2026-03-01 10:00:00", "2026-02-27 08:00:00", "2026-03-01 09:59:59",
                           "2026-02-28 23:00:00", "2026-01-31 00:00:00"};
  for (int i = 0; i < 5; ++i) {
    OrderLine line;
    // Column 0 keeps the starting position, so a sort by any other column can be read back as a
    // list of these numbers.
    line.cells = {std::to_string(i), created[i], "", "1", paid[i]};
    // An empty string begins with its terminating zero, so lines without an amount get class 3.
    line.statusClass = *paid[i] ? 1 : 3;
    lines.push_back(line);
  }
  ListSortState state;
  // The first sort by a column is descending and a second one by the same column ascending; the
  // state carries this between calls. Compared as text, "9.90" would come before "120.00" here.
  SortOrderLines(lines, 4, state);
  EXPECT_EQ(Column(lines, 4), (std::vector<std::string>{"120.00", "10.50", "9.90", "", ""}));
  EXPECT_EQ(lines[0].statusClass, 1) << "the colour goes with its line";
  EXPECT_EQ(lines[4].statusClass, 3);
  SortOrderLines(lines, 4, state);
  EXPECT_EQ(Column(lines, 4), (std::vector<std::string>{"", "", "9.90", "10.50", "120.00"}));

  // Another column starts descending again, whatever the direction of the last one. The dates have
  // a fixed width with the year first, so text order is time order.
  SortOrderLines(lines, 1, state);
  EXPECT_EQ(Column(lines, 0), (std::vector<std::string>{"0", "2", "3", "1", "4"}));
  SortOrderLines(lines, 1, state);
  EXPECT_EQ(Column(lines, 0), (std::vector<std::string>{"4", "1", "3", "2", "0"}));
}

// A report of numbered lines, 100 a page, recording the pages asked for.
struct FakeReport {
  explicit FakeReport(int count) : lines(count) {}
  int lines;
  std::vector<int> asked;

  TPayments operator()(int page) {
    asked.push_back(page);
    TPayments list;
    // Pages count from 1. Of 450 lines, page 5 holds the 50 from 400 to 449, and a page past the
    // end is empty because the loop does not run.
    for (int i = (page - 1) * 100; i < std::min(lines, page * 100); ++i) {
      list.push_back(Payment(3618000000000000 + i, 12, i % 3 == 0 ? "红色" : "蓝色"));
    }
    return list;
  }
};

TEST(OrdersQuery, PagesOfAHundredFetchedOnlyAsFarAsNeeded) {
  FakeReport report{450};
  std::vector<std::pair<int, size_t>> told;
  // The lambda calls this very report, so the pages asked for can be read from it afterwards.
  OrdersQuery query(
      kQueryByTitle, "", [&](int page) { return report(page); },
      [&](int page, size_t found) { told.emplace_back(page, found); });

  std::vector<TPayment> first = query.Page(0);
  ASSERT_EQ(first.size(), 100u);
  EXPECT_EQ(first[0].taobaoTradeParentId, 3618000000000000);
  EXPECT_EQ(report.asked, (std::vector<int>{1, 2})) << "one order beyond tells of a next page";
  EXPECT_TRUE(query.HasPage(1));
  EXPECT_FALSE(query.Ended());
  // Progress is told before each fetch, with the number found so far: 0 ahead of page 1, 100 ahead
  // of page 2.
  EXPECT_EQ(told, (std::vector<std::pair<int, size_t>>{{1, 0}, {2, 100}}));

  EXPECT_EQ(query.Page(1)[99].taobaoTradeParentId, 3618000000000199);
  // Orders 400 to 449. Report page 5 has fewer than 100 lines, which ends the report, so a page 6
  // is never asked for.
  EXPECT_EQ(query.Page(4).size(), 50u);
  EXPECT_TRUE(query.Ended());
  EXPECT_EQ(query.Found(), 450u);
  EXPECT_FALSE(query.HasPage(5));
  EXPECT_TRUE(query.Page(5).empty());
  // Asking for a page beyond the end fetched nothing more.
  EXPECT_EQ(report.asked, (std::vector<int>{1, 2, 3, 4, 5}));
}

TEST(OrdersQuery, FiltersAcrossReportPages) {
  FakeReport report{450};
  OrdersQuery query(kQueryByTitle, Ansi("红色"), [&](int page) { return report(page); });
  std::vector<TPayment> first = query.Page(0);
  ASSERT_EQ(first.size(), 100u);
  EXPECT_EQ(first[1].taobaoTradeParentId, 3618000000000003);
  // The first three report pages hold 34, 33 and 33 matches, exactly 100, so a fourth is needed to
  // learn whether a next page exists.
  EXPECT_EQ(report.asked, (std::vector<int>{1, 2, 3, 4})) << "34 matches a report page";
  EXPECT_EQ(query.Page(1).size(), 50u);
  EXPECT_TRUE(query.Ended());
}

TEST(OrdersQuery, AWholeOrderNumberEndsTheSearchAPartListsEveryMatch) {
  FakeReport report{450};
  OrdersQuery whole(kQueryByOrderNumber, "3618000000000150",
                    [&](int page) { return report(page); });
  std::vector<TPayment> found = whole.Page(0);
  ASSERT_EQ(found.size(), 1u);
  EXPECT_EQ(found[0].taobaoTradeParentId, 3618000000000150);
  // Order 150 is on report page 2. A keyword equal to a whole order number can have no further
  // match, so pages 3 to 5 are left alone.
  EXPECT_EQ(report.asked, (std::vector<int>{1, 2}));
  EXPECT_TRUE(whole.Ended());

  // Both queries share the report, so the first one's pages are cleared before the second is
  // counted.
  report.asked.clear();
  OrdersQuery part(kQueryByOrderNumber, "15", [&](int page) { return report(page); });
  // 15, 115, 150..159, 215, 315, 415: 15 of 450.
  EXPECT_EQ(part.Page(0).size(), 15u);
  // Fifteen matches do not fill a page, so the search reads on until the short fifth page.
  EXPECT_EQ(report.asked.size(), 5u);
}

TEST(OrdersQuery, AFailedOrEndlessReportEnds) {
  int calls = 0;
  // An empty list is taken as the end of the report and is not asked for again, even by the later
  // calls.
  OrdersQuery failed(kQueryByTitle, "", [&](int) {
    ++calls;
    return TPayments{};
  });
  EXPECT_TRUE(failed.Page(0).empty());
  EXPECT_TRUE(failed.Ended());
  EXPECT_EQ(calls, 1);

  calls = 0;
  // Every page is full and no title matches, so neither a short page nor enough matches can stop
  // the search; only the bound on report pages does.
  OrdersQuery endless(kQueryByTitle, "nothing", [&](int) {
    ++calls;
    return TPayments(100, Payment(1, 12));
  });
  EXPECT_TRUE(endless.Page(0).empty());
  EXPECT_EQ(calls, OrdersQuery::kMaxReportPages);
}

}  // namespace
}  // namespace ravonde
