/*
 * Checks what the user asks for, filters report lines by it and turns them into table rows that
 * can be sorted. OrdersQuery gets report pages through the caller's fetch function, only as far as
 * the wanted page needs, and keeps the matches, so going back to a page fetches nothing again.
 * StartOrderDates gives both the first dates and the limits that OrderRangeError applies.
 */
#include "app/pages/order_page.h"

#include <algorithm>
#include <charconv>
#include <cstdint>
#include <utility>

#include "base/codepage.h"
#include "base/text_helpers.h"

namespace ravonde {
namespace {

// 89 days back and today itself make the 90 days named in the error text.
constexpr int kDaysBack = 89;

bool ReadsAsInt64(std::string_view text) {
  int64_t value = 0;
  auto result = std::from_chars(text.data(), text.data() + text.size(), value);
  // The end test refuses "12a", and the error code refuses numbers too large for int64_t.
  return !text.empty() && result.ec == std::errc() && result.ptr == text.data() + text.size();
}

}  // namespace

std::string OrderKeyword(std::string_view typed) {
  return std::string(Trim(typed));
}

std::string OrderKeywordError(OrderQueryKind kind, std::string_view keyword) {
  if (kind != kQueryByOrderNumber) return {};
  if (keyword.empty()) return Ansi("请输入订单号。");
  if (!ReadsAsInt64(keyword)) return Ansi("订单号必须是数字。");
  return {};
}

bool OrderMatches(const TPayment& line, OrderQueryKind kind, std::string_view keyword) {
  if (kind == kQueryByOrderNumber) {
    // Part of a number is enough: "234" finds 12345.
    return std::to_string(line.taobaoTradeParentId).find(keyword) != std::string::npos;
  }
  return keyword.empty() || line.auctionTitle.find(keyword) != std::string::npos;
}

OrderDates StartOrderDates(DateTime now) {
  OrderDates dates;
  DateTime today = DateOf(now);
  dates.earliest = today - kDaysBack;
  dates.latest = today + 1;
  dates.from = dates.earliest;
  dates.to = today;
  dates.toEarliest = dates.earliest;
  return dates;
}

void ChangeFromDate(OrderDates& dates, DateTime from) {
  dates.from = from;
  // The end follows a start that passes it: with the end on the 8th, a start on the 10th moves
  // both to the 10th.
  if (dates.from > dates.to) dates.to = dates.from;
  dates.toEarliest = dates.from;
}

std::string OrderRangeError(DateTime from, DateTime to, DateTime now) {
  // The limits are worked out from now, not taken from the dates the page began with, so they move
  // on with the calendar.
  OrderDates limits = StartOrderDates(now);
  if (DateOf(from) > DateOf(to)) return Ansi("开始日期不能晚于结束日期。");
  if (DateOf(from) < limits.earliest || DateOf(to) > limits.latest) {
    return Ansi("只能查询最近90天内的订单，请重新选择日期。");
  }
  return {};
}

// Classes 1 and 2 must stay the ones for which MakeOrderLine fills in an estimate, because
// DailyEarnings picks its orders by them.
int PaymentStatusClass(int payStatus) {
  switch (payStatus) {
    case 12:
      return 1;
    case 3:
      return 2;
    case 13:
      return 3;
    default:
      return 0;
  }
}

OrderLine MakeOrderLine(const TPayment& payment) {
  OrderLine line;
  line.statusClass = PaymentStatusClass(payment.payStatus);
  line.cells = {std::to_string(payment.taobaoTradeParentId), FormatDateTime(payment.createTime),
                payment.auctionTitle, std::to_string(payment.auctionNum)};
  // Adds empty cells up to the full width, which must happen before cells 4 to 8 are set by index.
  // Other statuses leave them empty.
  line.cells.resize(kOrderColumns);
  bool settled = payment.payStatus == 3;
  if (settled || payment.payStatus == 12) {
    line.cells[4] = payment.totalAlipayFee.ToText();
    line.cells[5] = payment.fee.ToText();
  }
  if (settled) {
    line.cells[6] = FormatDateTime(payment.earningTime);
    line.cells[7] = payment.realPayFee.ToText();
    line.cells[8] = payment.fee.ToText();
  }
  return line;
}

void SortOrderLines(std::vector<OrderLine>& lines, int column, ListSortState& state) {
  // The report lists' sort works on cells alone: each row carries the place of its line in a
  // cell after the shown ones.
  if (column < 0 || column >= kOrderColumns) return;
  ListRows rows;
  rows.reserve(lines.size());
  for (size_t i = 0; i < lines.size(); ++i) {
    // The cells are copied, since the whole line is moved into its new place later.
    std::vector<std::string> cells = lines[i].cells;
    cells.resize(kOrderColumns);
    cells.push_back(std::to_string(i));
    rows.push_back(std::move(cells));
  }
  SortListByColumn(rows, column, state);
  std::vector<OrderLine> sorted;
  sorted.reserve(lines.size());
  for (const auto& row : rows) {
    // Each index occurs in one row, so no line is moved from twice.
    sorted.push_back(std::move(lines[static_cast<size_t>(TextToInt64(row.back()))]));
  }
  lines = std::move(sorted);
}

// Adds the fee of each line whatever its status, unlike DailyEarnings.
Currency TotalFee(const TPayments& lines) {
  Currency total;
  for (const TPayment& line : lines) total += line.fee;
  return total;
}

OrdersQuery::OrdersQuery(OrderQueryKind kind, std::string keyword, Fetch fetch, Progress progress)
    : kind_(kind),
      keyword_(std::move(keyword)),
      fetch_(std::move(fetch)),
      progress_(std::move(progress)) {}

void OrdersQuery::FindAtLeast(size_t count) {
  const bool wholeNumber = kind_ == kQueryByOrderNumber && keyword_.size() == kOrderNumberDigits;
  while (!ended_ && found_.size() < count) {
    // Ends a search with few matches, which could otherwise go through the report without limit.
    if (reportPages_ >= kMaxReportPages) {
      ended_ = true;
      break;
    }
    ++reportPages_;
    if (progress_) progress_(reportPages_, found_.size());
    TPayments lines = fetch_(reportPages_);
    for (const TPayment& line : lines) {
      if (!OrderMatches(line, kind_, keyword_)) continue;
      found_.push_back(line);
      // Order numbers are unique: the whole number is found once.
      if (wholeNumber) {
        ended_ = true;
        return;
      }
    }
    // A page that is not full is taken as the report's last.
    if (lines.size() != kPageSize) ended_ = true;
  }
}

std::vector<TPayment> OrdersQuery::Page(int page) {
  if (page < 0) return {};
  const size_t first = static_cast<size_t>(page) * kPageSize;
  // Asks for one match more than the page shows, so that HasPage can then tell whether a next page
  // exists.
  FindAtLeast(first + kPageSize + 1);
  if (first >= found_.size()) return {};
  const size_t last = std::min(found_.size(), first + kPageSize);
  return {found_.begin() + static_cast<std::ptrdiff_t>(first),
          found_.begin() + static_cast<std::ptrdiff_t>(last)};
}

// Looks only at matches already found and fetches nothing, so Page must have run for the page
// before.
bool OrdersQuery::HasPage(int page) const {
  return page >= 0 && static_cast<size_t>(page) * kPageSize < found_.size();
}

}  // namespace ravonde
