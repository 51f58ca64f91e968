#pragma once

#include <string>
#include <vector>

#include "alimama/records.h"
#include "base/currency.h"
#include "base/text_helpers.h"

namespace ravonde {

// The rules of the product search page that need no window: the rate filter, the figures of a
// product, the rows of the result list and the details of the chosen coupon. Texts are ANSI.

// The minimum rate in whole percent for a position of the rate box ("不限", "≥5%", "≥10%" ...
// "≥90%"): 0, 5, then (position - 1) x 10.
int MinRateOfChoice(int position);

// The product's rate: the largest of its three rates, in percent.
Currency ProductRate(const TAuction& product);
// What the product earns: price x rate / 100, exact to four decimals (halves to even).
Currency ProductCommission(const TAuction& product);

// The columns of the result list: "商品", "单价", "佣金", "比率", "优惠券", "来源".
inline constexpr int kSearchColumns = 6;

// The six cells of a product's row: title, price, commission, rate with "%", the coupon cell
// ("-", the only coupon's title, or "共 n 张") and the shop ("-", "淘宝", "天猫", else empty).
std::vector<std::string> SearchCells(const TAuction& product);

// The rows of a search, in result order: each the six cells and, after them, the product's
// position in the results (the state index), which a sort of the rows takes along. With
// couponOnly, products without coupons get no row; their positions are skipped.
ListRows SearchRows(const TAuctions& results, bool couponOnly);
// The state index a row carries; -1 when it has none.
int StateIndexOfRow(const std::vector<std::string>& row);

// The coupon box of a product: "不使用优惠券", then the title of every coupon.
std::vector<std::string> CouponBoxEntries(const TAuction& product);
// The coupon at a position of the coupon box; nullptr for "不使用优惠券", no product or a
// position the product has no coupon for.
const TCoupon* CouponOfChoice(const TAuction* product, int position);

// "说明：", "有效：" and "剩余：" of the chosen coupon: its condition, "start 至 end" in the
// short date format and "n 张"; "-" each without a coupon.
struct CouponDetails {
  std::string memo = "-";
  std::string validity = "-";
  std::string surplus = "-";

  friend bool operator==(const CouponDetails&, const CouponDetails&) = default;
};
CouponDetails CouponDetailsOf(const TCoupon* coupon);

}  // namespace ravonde
