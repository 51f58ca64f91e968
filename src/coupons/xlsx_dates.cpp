#include "coupons/xlsx_dates.h"

#include <cmath>
#include <cstdio>

#include "base/date_time.h"

namespace ravonde {
namespace {

// Serials of 9999-12-31 in the two bases.
constexpr double kLastSerial1900 = 2958465;
constexpr double kLastSerial1904 = 2957003;
// Days from the 1904 base to the date-time base (1899-12-30).
constexpr double k1904Offset = 1462;

}  // namespace

XlsxDateKind BuiltInDateKind(int numFmtId) {
  // 14-22 and 45-47 everywhere; 27-36 and 50-58 are the East Asian locales' date and time
  // formats, which the exports of Chinese systems carry.
  if ((numFmtId >= 14 && numFmtId <= 17) || (numFmtId >= 27 && numFmtId <= 31) || numFmtId == 36 ||
      (numFmtId >= 50 && numFmtId <= 58)) {
    return XlsxDateKind::kDate;
  }
  if ((numFmtId >= 18 && numFmtId <= 21) || (numFmtId >= 32 && numFmtId <= 35) ||
      (numFmtId >= 45 && numFmtId <= 47)) {
    return XlsxDateKind::kTime;
  }
  if (numFmtId == 22) return XlsxDateKind::kDateTime;
  return XlsxDateKind::kNone;
}

XlsxDateKind FormatCodeDateKind(std::string_view code) {
  bool date = false, time = false, month = false;
  for (size_t i = 0; i < code.size(); ++i) {
    const char c = code[i];
    if (c == '"') {
      // A quoted literal.
      size_t close = code.find('"', i + 1);
      if (close == std::string_view::npos) break;
      i = close;
    } else if (c == '\\' || c == '_' || c == '*') {
      ++i;  // an escaped character, a space as wide as it, a fill character
    } else if (c == '[') {
      // A colour, condition or locale; [h], [mm] and [ss] are elapsed time.
      size_t close = code.find(']', i + 1);
      if (close == std::string_view::npos) break;
      std::string_view inside = code.substr(i + 1, close - i - 1);
      if (!inside.empty() && inside.find_first_not_of("hHmMsS") == std::string_view::npos) {
        time = true;
      }
      i = close;
    } else if (c == 'y' || c == 'Y' || c == 'd' || c == 'D') {
      date = true;
    } else if (c == 'h' || c == 'H' || c == 's' || c == 'S') {
      time = true;
    } else if (c == 'm' || c == 'M') {
      month = true;
    }
  }
  // "m" is the month, or the minutes beside hours or seconds.
  if (month && !time) date = true;
  if (date && time) return XlsxDateKind::kDateTime;
  if (date) return XlsxDateKind::kDate;
  if (time) return XlsxDateKind::kTime;
  return XlsxDateKind::kNone;
}

std::optional<std::string> SerialDateText(double serial, bool date1904, XlsxDateKind kind) {
  if (kind == XlsxDateKind::kNone || !std::isfinite(serial) || serial < 0 ||
      serial >= (date1904 ? kLastSerial1904 : kLastSerial1900) + 1) {
    return std::nullopt;
  }
  // To whole seconds, as the spreadsheet programs show them.
  double value = std::round(serial * 86400) / 86400;
  if (date1904) {
    value += k1904Offset;
  } else if (value < 60) {
    // Before the day that did not exist the serials run one behind the calendar; that day
    // itself (serial 60) shows as the day before.
    value += 1;
  }
  if (kind == XlsxDateKind::kTime) {
    DateTimeParts p = DecodeDateTime(value);
    char buffer[16];
    std::snprintf(buffer, sizeof buffer, "%02d:%02d:%02d", p.hour, p.minute, p.second);
    return std::string(buffer);
  }
  if (kind == XlsxDateKind::kDate) return FormatDate(value);
  return FormatDateTime(value);
}

}  // namespace ravonde
