// Arbitrary bytes as the cells of a coupon export that the import reads by its own rules: the
// coupon text, the start and end dates, and a number cell as the text the import stores.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>

#include "base/codepage.h"
#include "base/date_time.h"
#include "base/text_helpers.h"
#include "coupons/coupon_import.h"
#include "coupons/xls_cell.h"

namespace {

void CheckText(const std::string& text) {
  ravonde::CouponTerms terms = ravonde::ParseCouponText(text);
  if (terms.amount < 0 || terms.threshold < 0) std::abort();

  // Terms written after a text that holds none are the ones read.
  if (terms.amount != 0 || terms.threshold != 0 ||
      text.find(ravonde::Ansi("满")) != std::string::npos) {
    return;
  }
  const int64_t threshold = static_cast<int64_t>(text.size() % 1000);
  const int64_t amount = static_cast<int64_t>(text.size() % 97);
  ravonde::CouponTerms written =
      ravonde::ParseCouponText(text + ravonde::Ansi("满" + std::to_string(threshold) + "元减" +
                                                    std::to_string(amount) + "元"));
  if (written.threshold != threshold || written.amount != amount) std::abort();
}

void CheckDate(std::string_view text) {
  auto seconds = ravonde::ParseCouponDate(text);
  if (!seconds) return;
  ravonde::DateTimeParts day = ravonde::DecodeDateTime(ravonde::FromUnixSeconds(*seconds));
  char again[32];
  std::snprintf(again, sizeof again, "%04d-%d-%d", day.year, day.month, day.day);
  if (ravonde::ParseCouponDate(again) != seconds) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string bytes(reinterpret_cast<const char*>(data), size);
  // Text cells come from the sheet as UTF-8 and reach the rules as ANSI text, as in the import.
  CheckText(ravonde::Utf8ToAnsiText(bytes));
  CheckText(bytes);
  CheckDate(bytes);

  if (size >= sizeof(double)) {
    ravonde::XlsCell cell;
    cell.kind = ravonde::XlsCell::Kind::kNumber;
    std::memcpy(&cell.number, data, sizeof(double));
    const std::string text = cell.Text();
    CheckDate(text);
    // Whole numbers the size of an id come back exactly.
    if (std::trunc(cell.number) == cell.number && std::fabs(cell.number) < 1e15 &&
        static_cast<double>(ravonde::TextToInt64(text)) != cell.number) {
      std::abort();
    }
  }
  return 0;
}
