/*
 * Converts fixed-point amounts from doubles and decimal text, and to two-decimal text. Parsing
 * gathers the digits, moves the decimal point by the exponent, then builds the units in integers,
 * so no binary fraction enters. Text that is malformed or too large gives no value.
 */
#include "base/currency.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <limits>

namespace ravonde {

Currency Currency::FromDouble(double value) {
  return Currency{static_cast<int64_t>(std::llround(value * kScale))};
}

std::optional<Currency> Currency::Parse(std::string_view text) {
  size_t i = 0;
  bool negative = false;
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';

  // Collect the significant digits and where the decimal point sits among them.
  std::string digits;
  // Counts the digits before the point, -1 while none is seen: "19.9" gives digits 199 and
  // position 2.
  int pointPosition = -1;
  for (; i < text.size(); ++i) {
    char c = text[i];
    if (c >= '0' && c <= '9') {
      digits += c;
    } else if (c == '.' && pointPosition < 0) {
      pointPosition = static_cast<int>(digits.size());
    } else {
      break;
    }
  }
  if (digits.empty()) return std::nullopt;
  if (pointPosition < 0) pointPosition = static_cast<int>(digits.size());

  if (i < text.size() && (text[i] == 'e' || text[i] == 'E')) {
    ++i;
    bool negativeExponent = false;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) negativeExponent = text[i++] == '-';
    size_t start = i;
    long exponent = 0;
    for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i) {
      // Further digits are read but no longer added, so a long exponent cannot overflow; the range
      // check below refuses it.
      if (exponent < 100000) exponent = exponent * 10 + (text[i] - '0');
    }
    if (i == start) return std::nullopt;
    long shifted = pointPosition + (negativeExponent ? -exponent : exponent);
    if (shifted < -100000 || shifted > 100000) return std::nullopt;
    pointPosition = static_cast<int>(shifted);
  }
  if (i != text.size()) return std::nullopt;

  // units = digits shifted so that four decimals stay; the rest decides the rounding.
  int keep = pointPosition + 4;
  uint64_t units = 0;
  const uint64_t limit = std::numeric_limits<int64_t>::max();
  // Places past the last digit count as zero: "19.9" keeps 6 places and gives 199000.
  for (int k = 0; k < keep; ++k) {
    unsigned digit = k < static_cast<int>(digits.size()) ? digits[k] - '0' : 0;
    // Tested before multiplying, so the product cannot pass the limit.
    if (units > (limit - digit) / 10) return std::nullopt;
    units = units * 10 + digit;
  }
  if (keep < static_cast<int>(digits.size())) {
    int first = keep >= 0 ? digits[keep] - '0' : 0;
    bool restNonZero = false;
    for (size_t k = static_cast<size_t>(std::max(keep + 1, 0)); k < digits.size(); ++k) {
      if (digits[k] != '0') restNonZero = true;
    }
    if (keep < 0) {  // every digit lies below the fourth decimal
      first = 0;
      restNonZero = digits.find_first_not_of('0') != std::string::npos;
    }
    // A tie goes to the even unit: 0.00005 gives 0 units, 0.00015 gives 2.
    bool roundUp = first > 5 || (first == 5 && (restNonZero || units % 2 == 1));
    if (roundUp) ++units;
    // Rounding up can itself step past the limit.
    if (units > limit) return std::nullopt;
  }
  int64_t value = static_cast<int64_t>(units);
  return Currency{negative ? -value : value};
}

std::string Currency::ToText() const {
  // Round the two dropped decimals half away from zero, in integers so nothing is lost.
  int64_t magnitude = units < 0 ? -units : units;
  // 1.005 is 10050 units, and (10050 + 50) / 100 gives 101 cents.
  int64_t cents = (magnitude + 50) / 100;
  char buffer[32];
  // The sign is dropped when the cents round to zero: -0.004 shows as 0.00.
  std::snprintf(buffer, sizeof buffer, "%s%lld.%02lld", units < 0 && cents != 0 ? "-" : "",
                static_cast<long long>(cents / 100), static_cast<long long>(cents % 100));
  return buffer;
}

}  // namespace ravonde
