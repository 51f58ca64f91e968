/*
 * Checks dates kept as a floating-point count of days from 1899-12-30, with the time of day as the
 * fraction. Encoding, decoding, text and the local clock are each compared with calendar fields.
 */
#include "base/date_time.h"

#include <gtest/gtest.h>

#include <cmath>
#include <ctime>

namespace ravonde {
namespace {

TEST(DateTime, KnownDays) {
  EXPECT_EQ(EncodeDateTime({1899, 12, 30}), 0.0);
  EXPECT_EQ(EncodeDateTime({1970, 1, 1}), kUnixEpochDay);
  EXPECT_EQ(EncodeDateTime({2099, 12, 31}), kFarFuture);
  EXPECT_DOUBLE_EQ(EncodeDateTime({2000, 3, 1, 12}), 36586.5);
}

// A millisecond is about 0.0000000116 of a day, so the fraction is inexact and 999 could come back
// as 998 if it were merely cut off.
TEST(DateTime, DecodeRoundTripsEveryField) {
  DateTimeParts in{2024, 2, 29, 23, 59, 58, 999};
  DateTimeParts out = DecodeDateTime(EncodeDateTime(in));
  EXPECT_EQ(out.year, 2024);
  EXPECT_EQ(out.month, 2);
  EXPECT_EQ(out.day, 29);
  EXPECT_EQ(out.hour, 23);
  EXPECT_EQ(out.minute, 59);
  EXPECT_EQ(out.second, 58);
  EXPECT_EQ(out.millisecond, 999);
}

TEST(DateTime, FormatsAndParsesThePlatformForm) {
  DateTime value = EncodeDateTime({2016, 5, 7, 8, 9, 10});
  EXPECT_EQ(FormatDateTime(value), "2016-05-07 08:09:10");
  EXPECT_EQ(FormatDate(value), "2016-05-07");
  // Exact equality holds because the value has no milliseconds, which the text form would drop.
  EXPECT_EQ(ParseDateTime("2016-05-07 08:09:10"), value);
  EXPECT_EQ(ParseDateTime("2016-05-07"), EncodeDateTime({2016, 5, 7}));
  for (const char* bad :
       {"", "2016-5-7", "2016-02-30", "2016-05-07T08:09:10", "2016-05-07 25:00:00", "abcd-ef-gh"}) {
    EXPECT_FALSE(ParseDateTime(bad).has_value()) << bad;
  }
}

TEST(DateTime, NowIsTheLocalClock) {
  std::time_t t = std::time(nullptr);
  const std::tm local = LocalTimeOf(t);
  DateTime expected = EncodeDateTime({local.tm_year + 1900, local.tm_mon + 1, local.tm_mday,
                                      local.tm_hour, local.tm_min, local.tm_sec});
  // The difference is in days, hence the factor 86400; two seconds allow for the clock moving on
  // between the readings.
  EXPECT_LT(std::fabs(NowLocal() - expected) * 86400, 2.0);
  EXPECT_EQ(DateOf(NowLocal()),
            EncodeDateTime({local.tm_year + 1900, local.tm_mon + 1, local.tm_mday}));
}

}  // namespace
}  // namespace ravonde
