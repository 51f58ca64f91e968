// The rules of the product search page: the rate filter, a product's figures, the result rows
// with their state indexes, and the details of the chosen coupon.
#include "app/pages/search_page.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "base/codepage.h"
#include "base/date_time.h"

namespace ravonde {
namespace {

// The text must be one that Currency::Parse accepts, since the result is dereferenced directly.
Currency Amount(const char* text) {
  return *Currency::Parse(text);
}

TCoupon Coupon(const std::string& title) {
  TCoupon c;
  c.title = Ansi(title);
  return c;
}

// The rates are percents, so "12" means 12%. Coupons are titled 1元券, 2元券 and so on, which lets a
// test tell from the title which one it got.
TAuction Product(const std::string& title, const char* price, const char* pubRate,
                 const char* comRate, const char* qqRate, int coupons, uint8_t shopType) {
  TAuction p;
  p.title = Ansi(title);
  p.price = Amount(price);
  p.pubRate = Amount(pubRate);
  p.comRate = Amount(comRate);
  p.qqRate = Amount(qqRate);
  for (int i = 1; i <= coupons; ++i) p.coupons.push_back(Coupon(std::to_string(i) + "元券"));
  p.shopType = shopType;
  return p;
}

// SearchCells and CouponBoxEntries answer in the ANSI code page, while the expected texts here are
// UTF-8 literals.
std::vector<std::string> AnsiCells(const std::vector<std::string>& utf8) {
  std::vector<std::string> cells;
  for (const std::string& cell : utf8) cells.push_back(Ansi(cell));
  return cells;
}

TEST(SearchRate, BoxPositionsGiveWholePercents) {
  // Position 1 is the odd one with 5%; the listed positions from 2 on follow (position - 1) x 10,
  // so 3 gives 20 and 10 gives 90.
  const std::vector<std::pair<int, int>> cases = {{0, 0}, {1, 5}, {2, 10}, {3, 20}, {10, 90}};
  for (const auto& [position, rate] : cases) EXPECT_EQ(MinRateOfChoice(position), rate) << position;
}

TEST(SearchCells, LargestRateItsExactCommissionCouponsAndShop) {
  struct Case {
    TAuction product;
    std::vector<std::string> cells;
  };
  // The cells are title, price, commission, rate, coupons and shop. For the third product 59 x
  // 20.5% is 12.095, shown as 12.10. No coupon gives a dash, a single one its title, several their
  // count. Shop type 0 gives a dash, but 7, which has no name, gives an empty cell.
  const std::vector<Case> cases = {
      // The largest of the three rates, wherever it stands.
      {Product("裙", "100", "3.5", "12", "8", 0, 0), {"裙", "100.00", "12.00", "12.00%", "-", "-"}},
      {Product("裤", "19.9", "10", "0", "0", 1, 1),
       {"裤", "19.90", "1.99", "10.00%", "1元券", "淘宝"}},
      {Product("鞋", "59", "1.5", "2.5", "20.5", 3, 2),
       {"鞋", "59.00", "12.10", "20.50%", "共 3 张", "天猫"}},
      // 29.9 x 15% is 4.485 exactly, which two decimals round up; in floating point it is below.
      {Product("帽", "29.9", "15", "0", "0", 2, 7),
       {"帽", "29.90", "4.49", "15.00%", "共 2 张", ""}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(SearchCells(c.product), AnsiCells(c.cells)) << c.cells[0];
  }
  // Kept with four decimals, halves to even: 0.0125 x 10% is 0.00125.
  EXPECT_EQ(ProductCommission(Product("x", "0.0125", "10", "0", "0", 0, 0)), Amount("0.0012"));
  // 0.0135 x 10% is 0.00135, halfway between 0.0013 and 0.0014, and the even last digit wins; the
  // line above rounds down by the same rule.
  EXPECT_EQ(ProductCommission(Product("x", "0.0135", "10", "0", "0", 0, 0)), Amount("0.0014"));
  EXPECT_EQ(ProductCommission(Product("x", "99999999", "90", "0", "0", 0, 0)),
            Amount("89999999.1"));
}

TEST(SearchRows, CouponOnlySkipsPositionsThatSortingKeeps) {
  const TAuctions results = {Product("a", "10", "5", "0", "0", 1, 1),
                             Product("b", "20", "5", "0", "0", 0, 1),
                             Product("c", "30", "5", "0", "0", 2, 2)};
  // With true, b is left out for having no coupon, so the rows are a and c.
  ListRows rows = SearchRows(results, true);
  ASSERT_EQ(rows.size(), 2u);
  EXPECT_EQ(StateIndexOfRow(rows[0]), 0);
  EXPECT_EQ(StateIndexOfRow(rows[1]), 2) << "the product without coupons keeps its position";
  EXPECT_EQ(SearchRows(results, false).size(), 3u);

  ListSortState state;
  SortListByColumn(rows, 1, state);  // price, descending
  // The rows have changed places, c at 30.00 now above a at 10.00, yet each still carries its
  // product's index in results. The row's own position must therefore not be used to find the
  // product.
  EXPECT_EQ(rows[0][0], "c");
  EXPECT_EQ(StateIndexOfRow(rows[0]), 2);
  EXPECT_EQ(StateIndexOfRow(rows[1]), 0);
  // A row without a state index gives -1 and not a valid position.
  EXPECT_EQ(StateIndexOfRow({"only", "cells"}), -1);
}

TEST(SearchCoupons, BoxEntriesChoiceAndDetails) {
  TAuction p = Product("p", "10", "5", "0", "0", 3, 1);
  p.coupons[2].memo = Ansi("满99元减10元");
  p.coupons[2].surplus = 120;
  p.coupons[2].start = EncodeDateTime({2024, 1, 1});
  p.coupons[2].end = EncodeDateTime({2030, 12, 31});
  EXPECT_EQ(CouponBoxEntries(p), AnsiCells({"不使用优惠券", "1元券", "2元券", "3元券"}));

  // Entry 0 of the box means no coupon, so entry n stands for coupons[n - 1]. With three coupons,
  // 4 is past the end and gives null like 0 and -1.
  EXPECT_EQ(CouponOfChoice(&p, 3), &p.coupons[2]);
  for (int position : {0, 4, -1}) EXPECT_EQ(CouponOfChoice(&p, position), nullptr) << position;
  EXPECT_EQ(CouponOfChoice(nullptr, 1), nullptr);

  const CouponDetails chosen = CouponDetailsOf(CouponOfChoice(&p, 3));
  EXPECT_EQ(chosen.memo, Ansi("满99元减10元"));
  EXPECT_EQ(chosen.validity, Ansi("2024/1/1 至 2030/12/31"));
  EXPECT_EQ(chosen.surplus, Ansi("120 张"));
  // A null coupon is allowed and shows a dash in each field, so the result of CouponOfChoice can
  // be passed on unchecked.
  EXPECT_EQ(CouponDetailsOf(nullptr), (CouponDetails{"-", "-", "-"}));
}

}  // namespace
}  // namespace ravonde
