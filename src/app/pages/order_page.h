#pragma once

#include <cstddef>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "alimama/records.h"
#include "base/currency.h"
#include "base/date_time.h"

namespace ravonde {

// The rules of the orders page that need no window: what a query looks for, which dates it may
// cover, how a report line is shown and how the matching orders are paged.

enum OrderQueryKind : int {
  kQueryByTitle = 0,        // "按商品查询": a part of the product title
  kQueryByOrderNumber = 1,  // "按订单号查询": a part of the order number
};

// A full order number has this many digits; finding it ends the search.
inline constexpr size_t kOrderNumberDigits = 16;

// The keyword of a query as typed: blanks and control characters at both ends go.
std::string OrderKeyword(std::string_view typed);
// Empty when the keyword may be searched for; else the message for the user (ANSI text).
std::string OrderKeywordError(OrderQueryKind kind, std::string_view keyword);
// Whether a report line is one the query looks for. Text is compared byte for byte.
bool OrderMatches(const TPayment& line, OrderQueryKind kind, std::string_view keyword);

// The dates the two pickers accept and hold. Whole days.
struct OrderDates {
  DateTime earliest = 0;  // today - 89 days: the report reaches no further back
  DateTime latest = 0;    // tomorrow
  DateTime from = 0;
  DateTime to = 0;
  DateTime toEarliest = 0;  // "to" never goes before "from"
};
// The limits and start values on the day of now: from today - 89 days to today.
OrderDates StartOrderDates(DateTime now);
// "from" was changed: a later "from" takes "to" along, and "to" accepts nothing earlier.
void ChangeFromDate(OrderDates& dates, DateTime from);
// Empty when the report may be asked for these dates on the day of now; else the message for the
// user (ANSI text). Pickers keep to the limits, but a program left running past midnight holds
// limits of an earlier day.
std::string OrderRangeError(DateTime from, DateTime to, DateTime now);

// How a line is drawn: 0 normal, 1 paid, 2 settled, 3 invalid.
int PaymentStatusClass(int payStatus);

// The columns of the order list, in order.
inline constexpr int kOrderColumns = 9;

// A line of the order list: its cells (order number, created, title, count; payment and
// estimate for paid and settled orders; settlement time, settled amount and commission for
// settled ones; a cell the line has not is empty) and its status class. Amounts have two
// decimals, exactly.
struct OrderLine {
  std::vector<std::string> cells;
  int statusClass = 0;
};
OrderLine MakeOrderLine(const TPayment& payment);

// Sorts the lines by a clicked column as report lists sort: the first click on a column
// descending, each further click on it reversing; numbers (amounts, counts, order numbers) by
// value, dates and texts as text. An empty cell sorts below every other.
struct ListSortState;
void SortOrderLines(std::vector<OrderLine>& lines, int column, ListSortState& state);

// The exact sum of the lines' estimated commission.
Currency TotalFee(const TPayments& lines);

// The orders of a date range that match a query, shown 100 a page. Report pages are fetched
// only as far as the page asked for (and one order beyond, to know whether another page
// follows); a report page with fewer than 100 lines, or the order of a full order number,
// ends the report.
class OrdersQuery {
 public:
  static constexpr size_t kPageSize = 100;
  // A bound on the report pages of one query, should a platform never send a short page.
  static constexpr int kMaxReportPages = 500;

  // One report page (from 1) of the range; empty when the request failed.
  using Fetch = std::function<TPayments(int reportPage)>;
  // Told before each report page is fetched: its number and the orders found so far.
  using Progress = std::function<void(int reportPage, size_t found)>;

  OrdersQuery(OrderQueryKind kind, std::string keyword, Fetch fetch, Progress progress = {});

  // The orders of a page (from 0); empty past the last.
  std::vector<TPayment> Page(int page);
  // Known once the page before it was asked for.
  bool HasPage(int page) const;
  // The whole report has been read; Found() is then the number of matching orders.
  bool Ended() const { return ended_; }
  size_t Found() const { return found_.size(); }

 private:
  void FindAtLeast(size_t count);

  OrderQueryKind kind_;
  std::string keyword_;
  Fetch fetch_;
  Progress progress_;
  std::vector<TPayment> found_;
  int reportPages_ = 0;
  bool ended_ = false;
};

}  // namespace ravonde
