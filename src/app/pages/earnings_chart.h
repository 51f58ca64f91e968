#pragma once

#include <vector>

#include "alimama/records.h"
#include "base/currency.h"
#include "base/date_time.h"

namespace ravonde {

// One day of the earnings chart: the estimated commission of the orders created that day and
// their number, counting the orders the orders page gives an estimate (paid and settled ones).
struct DayEarnings {
  DateTime day = 0;
  Currency fee{};
  int orders = 0;
};

// The days of the chart ending on lastDay, oldest first, with the report lines summed into the
// day of their creation; lines of other days are left out.
std::vector<DayEarnings> DailyEarnings(const TPayments& lines, DateTime lastDay, int days);

}  // namespace ravonde
