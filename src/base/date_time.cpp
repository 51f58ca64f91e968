/*
 * Converts between calendar fields, their text forms and a DateTime, a double that counts days
 * with the time of day as the fraction. Formatting and cutting to the date go through
 * DecodeDateTime; parsing and the current time end in EncodeDateTime. Both rest on a pair of
 * day-count functions that must stay exact inverses.
 */
#include "base/date_time.h"

#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <ctime>

namespace ravonde {
namespace {

constexpr int64_t kMsPerDay = 86'400'000;

// Days between 1970-01-01 and the given civil date (proleptic Gregorian calendar).
int64_t DaysFromCivil(int64_t y, int m, int d) {
  // Years are counted from March, so that a leap day falls at the end and shifts no later month.
  y -= m <= 2;
  // Division rounds toward zero, so negative years are lowered first to land in the right 400-year
  // era.
  const int64_t era = (y >= 0 ? y : y - 399) / 400;
  const int64_t yoe = y - era * 400;
  const int64_t doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
  const int64_t doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  // An era has 146097 days, and 719468 lie between 0000-03-01 and 1970-01-01. For 2000-03-01, era
  // 5 with doe 0 gives 11017.
  return era * 146097 + doe - 719468;
}

void CivilFromDays(int64_t z, int& y, int& m, int& d) {
  z += 719468;
  const int64_t era = (z >= 0 ? z : z - 146096) / 146097;
  const int64_t doe = z - era * 146097;
  // Takes the leap days out of the day count before dividing by 365, which would otherwise run
  // into the next year too early.
  const int64_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  const int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  const int64_t mp = (5 * doy + 2) / 153;
  d = static_cast<int>(doy - (153 * mp + 2) / 5 + 1);
  m = static_cast<int>(mp < 10 ? mp + 3 : mp - 9);
  y = static_cast<int>(yoe + era * 400 + (m <= 2));
}

bool ReadNumber(std::string_view text, size_t pos, size_t width, int& out) {
  if (pos + width > text.size()) return false;
  out = 0;
  for (size_t i = pos; i < pos + width; ++i) {
    if (text[i] < '0' || text[i] > '9') return false;
    out = out * 10 + (text[i] - '0');
  }
  return true;
}

}  // namespace

DateTime EncodeDateTime(const DateTimeParts& p) {
  int64_t days = DaysFromCivil(p.year, p.month, p.day) + static_cast<int64_t>(kUnixEpochDay);
  int64_t ms = ((p.hour * 60LL + p.minute) * 60 + p.second) * 1000 + p.millisecond;
  // The time is added forward even when days is negative: 06:00 on day -1 is -0.75.
  return static_cast<double>(days) + static_cast<double>(ms) / kMsPerDay;
}

DateTimeParts DecodeDateTime(DateTime value) {
  // Rounded to whole milliseconds before splitting, so noise in the double carries through every
  // field: 1.9999999999 becomes day 2 at 00:00, not 23:59:59.
  int64_t totalMs = std::llround(value * kMsPerDay);
  int64_t days = totalMs / kMsPerDay;
  int64_t ms = totalMs % kMsPerDay;
  // The remainder of a negative value is negative; borrowing a day turns -0.75 back into day -1,
  // 06:00.
  if (ms < 0) {
    ms += kMsPerDay;
    --days;
  }
  DateTimeParts p;
  CivilFromDays(days - static_cast<int64_t>(kUnixEpochDay), p.year, p.month, p.day);
  p.millisecond = static_cast<int>(ms % 1000);
  p.second = static_cast<int>(ms / 1000 % 60);
  p.minute = static_cast<int>(ms / 60000 % 60);
  p.hour = static_cast<int>(ms / 3600000);
  return p;
}

std::tm LocalTimeOf(std::time_t seconds) {
  std::tm local{};
#ifdef _WIN32
  localtime_s(&local, &seconds);
#else
  localtime_r(&seconds, &local);
#endif
  return local;
}

DateTime NowLocal() {
  auto now = std::chrono::system_clock::now();
  // Seconds and milliseconds come from the same clock reading, so they cannot straddle a tick.
  std::time_t seconds = std::chrono::system_clock::to_time_t(now);
  auto ms =
      std::chrono::duration_cast<std::chrono::milliseconds>(now.time_since_epoch()).count() % 1000;
  const std::tm local = LocalTimeOf(seconds);
  return EncodeDateTime({local.tm_year + 1900, local.tm_mon + 1, local.tm_mday, local.tm_hour,
                         local.tm_min, local.tm_sec, static_cast<int>(ms)});
}

DateTime DateOf(DateTime value) {
  DateTimeParts p = DecodeDateTime(value);
  return EncodeDateTime({p.year, p.month, p.day});
}

std::string FormatDate(DateTime value) {
  DateTimeParts p = DecodeDateTime(value);
  char buffer[32];
  std::snprintf(buffer, sizeof buffer, "%04d-%02d-%02d", p.year, p.month, p.day);
  return buffer;
}

// Milliseconds are cut off, not rounded, so a time ending in .999 keeps its second.
std::string FormatDateTime(DateTime value) {
  DateTimeParts p = DecodeDateTime(value);
  char buffer[48];
  std::snprintf(buffer, sizeof buffer, "%04d-%02d-%02d %02d:%02d:%02d", p.year, p.month, p.day,
                p.hour, p.minute, p.second);
  return buffer;
}

std::optional<DateTime> ParseDateTime(std::string_view text) {
  DateTimeParts p;
  // The length is tested before text[4] and text[7] are read.
  if (!ReadNumber(text, 0, 4, p.year) || text.size() < 10 || text[4] != '-' ||
      !ReadNumber(text, 5, 2, p.month) || text[7] != '-' || !ReadNumber(text, 8, 2, p.day)) {
    return std::nullopt;
  }
  if (text.size() != 10) {
    if (text.size() != 19 || text[10] != ' ' || !ReadNumber(text, 11, 2, p.hour) ||
        text[13] != ':' || !ReadNumber(text, 14, 2, p.minute) || text[16] != ':' ||
        !ReadNumber(text, 17, 2, p.second)) {
      return std::nullopt;
    }
  }
  if (p.month < 1 || p.month > 12 || p.day < 1 || p.day > 31 || p.hour > 23 || p.minute > 59 ||
      p.second > 59) {
    return std::nullopt;
  }
  // Reject dates such as 02-30 that the calendar does not have.
  DateTimeParts check = DecodeDateTime(EncodeDateTime({p.year, p.month, p.day}));
  // 2023-02-30 encodes as the day of 2023-03-02, so the month comes back different.
  if (check.month != p.month || check.day != p.day) return std::nullopt;
  return EncodeDateTime(p);
}

}  // namespace ravonde
