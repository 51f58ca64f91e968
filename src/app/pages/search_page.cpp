/*
 * Turns product records into the texts, figures and rows of the search page, without any state of
 * its own. SearchRows builds each row from SearchCells and appends the product's position, which
 * StateIndexOfRow reads back, so a sorted row still leads to its product. CouponBoxEntries and
 * CouponOfChoice share one rule: entry 0 means no coupon, so entry n is coupon n - 1.
 */
#include "app/pages/search_page.h"

#include <algorithm>
#include <cstdint>

#include "base/codepage.h"
#include "conversion/text_steps.h"

namespace ravonde {

int MinRateOfChoice(int position) {
  if (position <= 0) return 0;
  // The formula below would give 0 here, the same as no limit, so 5 needs its own case.
  if (position == 1) return 5;
  return (position - 1) * 10;
}

Currency ProductRate(const TAuction& product) {
  return std::max({product.pubRate, product.comRate, product.qqRate});
}

Currency ProductCommission(const TAuction& product) {
  // In units (ten-thousandths) the commission is price x rate / 10^6. Split so that no real
  // price and rate overflow, and rounded as a fixed-point division rounds: halves to even.
  constexpr uint64_t kDivisor = 100 * Currency::kScale;
  const int64_t price = product.price.units;
  const int64_t rate = ProductRate(product).units;
  // Negating as unsigned is defined even for the smallest int64_t, where a signed minus would
  // overflow.
  const uint64_t a = price < 0 ? 0 - static_cast<uint64_t>(price) : static_cast<uint64_t>(price);
  const uint64_t b = rate < 0 ? 0 - static_cast<uint64_t>(rate) : static_cast<uint64_t>(rate);
  // Price 12.34 at 5.5 % is a = 123400 and b = 55000: the whole part is 0, the remainder
  // 6787000000, which gives 6787 units, or 0.6787.
  uint64_t quotient = a / kDivisor * b;
  uint64_t remainder = a % kDivisor * b;
  quotient += remainder / kDivisor;
  remainder %= kDivisor;
  // Price 0.01 at 0.5 % leaves exactly half over quotient 0, which stays 0; price 0.03 leaves half
  // over 1, which becomes 2.
  if (2 * remainder > kDivisor || (2 * remainder == kDivisor && quotient % 2 != 0)) ++quotient;
  const auto units = static_cast<int64_t>(quotient);
  return Currency::FromUnits((price < 0) != (rate < 0) ? -units : units);
}

std::vector<std::string> SearchCells(const TAuction& product) {
  std::string coupons = "-";
  if (product.coupons.size() == 1) {
    coupons = product.coupons.front().title;
  } else if (product.coupons.size() > 1) {
    coupons = Ansi("共 ") + std::to_string(product.coupons.size()) + Ansi(" 张");
  }
  std::string shop;
  if (product.shopType == 0) shop = "-";
  if (product.shopType == 1) shop = Ansi("淘宝");
  if (product.shopType == 2) shop = Ansi("天猫");
  return {product.title,
          product.price.ToText(),
          ProductCommission(product).ToText(),
          ProductRate(product).ToText() + "%",
          coupons,
          shop};
}

ListRows SearchRows(const TAuctions& results, bool couponOnly) {
  ListRows rows;
  for (size_t i = 0; i < results.size(); ++i) {
    if (couponOnly && results[i].coupons.empty()) continue;
    std::vector<std::string> row = SearchCells(results[i]);
    // The position counts skipped products too: if only products 0 and 2 have coupons, the rows
    // carry "0" and "2".
    row.push_back(std::to_string(i));
    rows.push_back(std::move(row));
  }
  return rows;
}

int StateIndexOfRow(const std::vector<std::string>& row) {
  // The index sits behind the visible cells, so a row without that extra cell must be turned away
  // before it is read.
  if (row.size() <= static_cast<size_t>(kSearchColumns)) return -1;
  const int64_t index = TextToInt64(row[kSearchColumns]);
  return index >= 0 && index <= INT32_MAX ? static_cast<int>(index) : -1;
}

std::vector<std::string> CouponBoxEntries(const TAuction& product) {
  std::vector<std::string> entries = {Ansi("不使用优惠券")};
  for (const TCoupon& coupon : product.coupons) entries.push_back(coupon.title);
  return entries;
}

const TCoupon* CouponOfChoice(const TAuction* product, int position) {
  // Positions of 0 and below are ruled out first, because a negative one would turn into a huge
  // size_t in the cast.
  if (product == nullptr || position <= 0 ||
      static_cast<size_t>(position) > product->coupons.size()) {
    return nullptr;
  }
  return &product->coupons[static_cast<size_t>(position) - 1];
}

CouponDetails CouponDetailsOf(const TCoupon* coupon) {
  CouponDetails details;
  if (coupon == nullptr) return details;
  details.memo = coupon->memo;
  details.validity = ShortDateText(coupon->start) + Ansi(" 至 ") + ShortDateText(coupon->end);
  details.surplus = std::to_string(coupon->surplus) + Ansi(" 张");
  return details;
}

}  // namespace ravonde
