/*
 * Pins down a money type that counts whole ten-thousandths in an int64: 19.9 is 199000 units. Text
 * and doubles go in, and two-decimal text comes out.
 */
#include "base/currency.h"

#include <gtest/gtest.h>

namespace ravonde {
namespace {

// A fifth decimal is rounded, with exact ties going to the even unit: 0.00005 is half a unit and
// gives 0, 0.00015 is 1.5 units and gives 2.
TEST(Currency, ParsesDecimalTextExactly) {
  struct Case {
    const char* text;
    int64_t units;
  } cases[] = {
      {"19.9", 199000},
      {"0.01", 100},
      {"-0.05", -500},
      {"12", 120000},
      {"1234567.89", 12345678900},
      {"0.0001", 1},
      {"1.5e2", 1500000},
      {"2E-1", 2000},
      {"0.00005", 0},
      {"0.00015", 2},
      {"0.000151", 2},
      {"+3.", 30000},
      {"9.99995", 100000},
  };
  for (const Case& c : cases) {
    auto value = Currency::Parse(c.text);
    ASSERT_TRUE(value.has_value()) << c.text;
    EXPECT_EQ(value->units, c.units) << c.text;
  }
}

TEST(Currency, RejectsWhatIsNoNumber) {
  for (const char* text : {"", "-", "abc", "1.2.3", "12x", "1e", " 1", "99999999999999999999"}) {
    EXPECT_FALSE(Currency::Parse(text).has_value()) << text;
  }
}

// 0.1 + 0.2 is slightly more than 0.3 as a double, yet must land on 3000 units.
TEST(Currency, FromDoubleIsExactForFourDecimals) {
  EXPECT_EQ(Currency::FromDouble(19.9).units, 199000);
  EXPECT_EQ(Currency::FromDouble(0.1 + 0.2).units, 3000);
  EXPECT_EQ(Currency::FromDouble(-12.3456).units, -123456);
  EXPECT_EQ(Currency::FromDouble(123456789.0123).units, 1234567890123);
}

TEST(Currency, ShowsTwoDecimals) {
  EXPECT_EQ(Currency::FromUnits(199000).ToText(), "19.90");
  EXPECT_EQ(Currency::FromUnits(125).ToText(), "0.01");  // 0.0125 rounds half away from zero
  EXPECT_EQ(Currency::FromUnits(149).ToText(), "0.01");
  EXPECT_EQ(Currency::FromUnits(-150).ToText(), "-0.02");
  // What rounds to zero loses its minus sign.
  EXPECT_EQ(Currency::FromUnits(-49).ToText(), "0.00");
  EXPECT_EQ(Currency::FromUnits(0).ToText(), "0.00");
}

}  // namespace
}  // namespace ravonde
