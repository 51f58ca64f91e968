#pragma once

#include <compare>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace ravonde {

// Money and rates: an exact fixed-point amount, a signed 64-bit count of ten-thousandths
// (1.5 is held as 15000). Rates are percentages in the same form (20.5 means 20.5 %).
struct Currency {
  static constexpr int64_t kScale = 10000;

  int64_t units = 0;

  static constexpr Currency FromUnits(int64_t units) { return Currency{units}; }
  static constexpr Currency FromInteger(int64_t whole) { return Currency{whole * kScale}; }
  // Nearest ten-thousandth; exact for every amount written with at most four decimals.
  static Currency FromDouble(double value);
  // Decimal text ("19.9", "-0.05", "12", "1.5e2"), read exactly; digits beyond the fourth
  // decimal are rounded half to even. Empty or malformed text gives no value.
  static std::optional<Currency> Parse(std::string_view text);

  double ToDouble() const { return static_cast<double>(units) / kScale; }
  // Two decimals, as "%.2f" shows an amount; halves round away from zero.
  std::string ToText() const;

  friend constexpr auto operator<=>(Currency, Currency) = default;
  friend constexpr Currency operator+(Currency a, Currency b) {
    return Currency{a.units + b.units};
  }
  friend constexpr Currency operator-(Currency a, Currency b) {
    return Currency{a.units - b.units};
  }
  Currency& operator+=(Currency other) {
    units += other.units;
    return *this;
  }
};

}  // namespace ravonde
