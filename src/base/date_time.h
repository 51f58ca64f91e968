#pragma once

#include <ctime>
#include <optional>
#include <string>
#include <string_view>

namespace ravonde {

// A date-time: days since 1899-12-30 00:00 in local time; the integer part is the date, the
// fraction the time of day. 0 means "not set".
using DateTime = double;

inline constexpr DateTime kUnixEpochDay = 25569.0;  // 1970-01-01
inline constexpr DateTime kFarFuture = 73050.0;     // 2099-12-31

struct DateTimeParts {
  int year = 1899, month = 12, day = 30;
  int hour = 0, minute = 0, second = 0, millisecond = 0;
};

DateTime EncodeDateTime(const DateTimeParts& parts);
DateTimeParts DecodeDateTime(DateTime value);
// The current local date and time.
DateTime NowLocal();
// The local calendar time of a moment, on every system (localtime_r is not Windows').
std::tm LocalTimeOf(std::time_t seconds);
// The date part (midnight) of a date-time.
DateTime DateOf(DateTime value);

// "yyyy-mm-dd" and "yyyy-mm-dd hh:nn:ss", the forms the platform writes and reads.
std::string FormatDate(DateTime value);
std::string FormatDateTime(DateTime value);
// Reads "yyyy-mm-dd hh:nn:ss" or "yyyy-mm-dd"; anything else gives no value.
std::optional<DateTime> ParseDateTime(std::string_view text);

}  // namespace ravonde
