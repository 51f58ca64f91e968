#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace ravonde {

class TGoodCoupons;

// The amount and the threshold of a coupon text: "满99元减10元" is 10 off from 99 yuan,
// "20元无条件券" is 20 off with no threshold; any other text is 0 and 0.
struct CouponTerms {
  int64_t amount = 0;
  int64_t threshold = 0;
};
// The text is ANSI.
CouponTerms ParseCouponText(std::string_view text);

// A coupon date "yyyy-mm-dd" (month and day of one or two digits) at 00:00, as local-time Unix
// seconds; no value for any other text.
std::optional<int64_t> ParseCouponDate(std::string_view text);

// The sheet the coupon export keeps its rows in.
inline constexpr const char* kCouponSheet = "page1";

// Starts the import of the spreadsheet into the library on a worker thread and returns at once.
// False when an import is already running.
bool ImportCouponList(TGoodCoupons& library, const std::string& fileName);

// The import worker: rebuilds table coupons of the library from the spreadsheet, reporting
// progress through the library's callbacks. The new table replaces the old one in a single
// transaction, so a failed or interrupted import leaves the previous library as it was.
class TImportThread {
 public:
  TImportThread(TGoodCoupons& library, std::string fileName);
  // The whole import; runs on the worker thread.
  void Execute();

 private:
  void Fatal(const std::string& text, const std::string& source);
  bool Rollback();

  TGoodCoupons& Library;
  const std::string FileName;
};

}  // namespace ravonde
