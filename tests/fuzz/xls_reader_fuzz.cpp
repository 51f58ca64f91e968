// Arbitrary bytes as a downloaded coupon export: opening the sheet and reading every cell the
// import reads must not crash, whatever the BIFF parser below makes of the file.
#include <sys/mman.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <string>

#include "base/codepage.h"
#include "coupons/coupon_import.h"
#include "coupons/xls_reader.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  int fd = memfd_create("xls", 0);
  if (fd < 0) return 0;
  if (write(fd, data, size) != static_cast<ssize_t>(size)) {
    close(fd);
    return 0;
  }
  ravonde::TXLS xls;
  xls.SetFileName("/proc/self/fd/" + std::to_string(fd));
  xls.SetSheetName(ravonde::kCouponSheet);
  if (xls.Open()) {
    for (int row = 0; row < 200 && !xls.Eof(); ++row, xls.Next()) {
      for (int column = 0; column < 22; ++column) {
        ravonde::XlsCell cell;
        if (!xls.FieldValue(column, cell)) continue;
        std::string text = cell.Text();
        ravonde::ParseCouponText(ravonde::Utf8ToAnsiText(text));
        ravonde::ParseCouponDate(text);
      }
    }
  }
  close(fd);
  return 0;
}
