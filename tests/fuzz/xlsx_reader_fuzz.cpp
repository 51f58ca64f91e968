// Arbitrary bytes as a downloaded coupon export read as an .xlsx workbook: telling its format,
// opening the sheet and reading every cell the import reads must not crash, and the reader's
// limits must hold whatever the archive and its XML claim.
#include <sys/mman.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <string>

#include "base/codepage.h"
#include "coupons/coupon_import.h"
#include "coupons/spreadsheet_format.h"
#include "coupons/xlsx_reader.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  int fd = memfd_create("xlsx", 0);
  if (fd < 0) return 0;
  if (write(fd, data, size) != static_cast<ssize_t>(size)) {
    close(fd);
    return 0;
  }
  const std::string file = "/proc/self/fd/" + std::to_string(fd);
  ravonde::DetectSpreadsheetFormat(file);
  ravonde::TXLSX xlsx;
  xlsx.SetFileName(file);
  xlsx.SetSheetName(ravonde::kCouponSheet);
  if (xlsx.Open()) {
    for (int row = 0; row < 200 && !xlsx.Eof(); ++row, xlsx.Next()) {
      for (int column = 0; column < 22; ++column) {
        ravonde::XlsCell cell;
        if (!xlsx.FieldValue(column, cell)) continue;
        std::string text = cell.Text();
        ravonde::ParseCouponText(ravonde::Utf8ToAnsiText(text));
        ravonde::ParseCouponDate(text);
      }
    }
  }
  close(fd);
  return 0;
}
