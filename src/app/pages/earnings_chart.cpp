/*
 * Sorts report lines into one slot per calendar day, by their distance in days from the chart's
 * first day, and adds up fee and count there.
 */
#include "app/pages/earnings_chart.h"

#include <cmath>

#include "app/pages/order_page.h"

namespace ravonde {

std::vector<DayEarnings> DailyEarnings(const TPayments& lines, DateTime lastDay, int days) {
  // Zero or negative days give an empty chart, and the offset test below then drops each line.
  std::vector<DayEarnings> chart(days > 0 ? static_cast<size_t>(days) : 0);
  // Both ends count: 7 days ending on the 10th begin on the 4th.
  const DateTime first = DateOf(lastDay) - (days - 1);
  for (size_t i = 0; i < chart.size(); ++i) chart[i].day = first + static_cast<double>(i);
  for (const TPayment& line : lines) {
    // The same orders the list shows an estimate for: paid and settled ones.
    const int status = PaymentStatusClass(line.payStatus);
    if (status != 1 && status != 2) continue;
    const double offset = DateOf(line.createTime) - first;
    if (offset < 0 || offset >= static_cast<double>(chart.size())) continue;
    DayEarnings& day = chart[static_cast<size_t>(std::lround(offset))];
    day.fee = day.fee + line.fee;
    ++day.orders;
  }
  return chart;
}

}  // namespace ravonde
