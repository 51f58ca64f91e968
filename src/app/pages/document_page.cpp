#include "app/pages/document_page.h"

#include <cstdint>

#include "base/currency.h"
#include "base/date_time.h"
#include "base/json.h"
#include "base/text_helpers.h"

namespace ravonde {
namespace {

constexpr const char* kNoCommission = "-";

// The quotient rounded to the nearest whole number, halves to even.
int64_t DivideHalfEven(int64_t dividend, int64_t divisor) {
  int64_t quotient = dividend / divisor;
  int64_t remainder = dividend % divisor;
  int64_t twice = 2 * (remainder < 0 ? -remainder : remainder);
  if (twice > divisor || (twice == divisor && quotient % 2 != 0)) quotient += dividend < 0 ? -1 : 1;
  return quotient;
}

}  // namespace

std::string MaterialCommission(const std::optional<std::string>& value) {
  if (!value) return kNoCommission;
  std::optional<Json> figures = ReadJson(*value);
  if (!figures || !figures->is_object() || !figures->contains("zkPrice") ||
      !figures->contains("endRate")) {
    return kNoCommission;
  }
  std::optional<Currency> price = JsonCurrency(figures->at("zkPrice"));
  std::optional<Currency> rate = JsonCurrency(figures->at("endRate"));
  if (!price || !rate) return kNoCommission;
  // Price and rate in ten-thousandths, the rate a percentage: their product counts
  // hundred-millionths of a cent. Figures too large for it promise nothing that can be shown.
  const int64_t a = price->units < 0 ? -price->units : price->units;
  const int64_t b = rate->units < 0 ? -rate->units : rate->units;
  if (b != 0 && a > INT64_MAX / b) return kNoCommission;
  constexpr int64_t kPerCent = Currency::kScale * Currency::kScale;
  constexpr int64_t kUnitsPerCent = Currency::kScale / 100;
  const int64_t cents = DivideHalfEven(price->units * rate->units, kPerCent);
  return Currency::FromUnits(cents * kUnitsPerCent).ToText();
}

MaterialLine MakeMaterialLine(const TextBoxRow& row) {
  MaterialLine line;
  line.id = row.auctionId;
  line.title = row.auctionTitle;
  line.cells = {row.auctionTitle, MaterialCommission(row.value),
                FormatDateTime(FromUnixSeconds(row.addTime)),
                FormatDateTime(FromUnixSeconds(row.useTime != 0 ? row.useTime : row.addTime))};
  return line;
}

}  // namespace ravonde
