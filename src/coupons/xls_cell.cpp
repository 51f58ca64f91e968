/*
 * Turns a cell into text according to its kind, formatting only numbers.
 */
#include "coupons/xls_cell.h"

#include <cmath>
#include <cstdio>

namespace ravonde {

std::string XlsCell::Text() const {
  switch (kind) {
    case Kind::kEmpty:
      return {};
    case Kind::kText:
      return text;
    case Kind::kNumber:
      break;
  }
  char buffer[64];
  // 1200 gives "1200" and 0.1 gives "0.1"; 1e15 falls to the second branch and gives "1e+15".
  if (std::trunc(number) == number && std::fabs(number) < 1e15) {
    std::snprintf(buffer, sizeof buffer, "%.0f", number);
  } else {
    std::snprintf(buffer, sizeof buffer, "%.15g", number);
  }
  return buffer;
}

}  // namespace ravonde
