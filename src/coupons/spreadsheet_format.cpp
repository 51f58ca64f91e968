/*
 * Classifies a file by its leading signature bytes, and words the reason for the two results that
 * rule out an import.
 */
#include "coupons/spreadsheet_format.h"
#include "base/file_path.h"
#include "platform/native_paths.h"

#include <cstdio>
#include <cstring>

namespace ravonde {

SpreadsheetFormat DetectSpreadsheetFormat(const std::string& fileName) {
  std::FILE* file = OpenFile(fileName, "rb");
  if (file == nullptr) return SpreadsheetFormat::kUnreadable;
  unsigned char head[8] = {};
  const size_t got = std::fread(head, 1, sizeof head, file);
  // A short read alone is no error: ferror tells a failing disk or directory from a file under
  // eight bytes, which goes on to the signature tests.
  const bool failed = std::ferror(file) != 0;
  std::fclose(file);
  if (failed) return SpreadsheetFormat::kUnreadable;
  static const unsigned char kOle2[8] = {0xD0, 0xCF, 0x11, 0xE0, 0xA1, 0xB1, 0x1A, 0xE1};
  static const unsigned char kZip[4] = {'P', 'K', 0x03, 0x04};
  if (got == sizeof kOle2 && std::memcmp(head, kOle2, sizeof kOle2) == 0) {
    return SpreadsheetFormat::kXls;
  }
  // Four bytes suffice here, so a five-byte file starting with this signature is kXlsx, while the
  // OLE2 test above needs all eight.
  if (got >= sizeof kZip && std::memcmp(head, kZip, sizeof kZip) == 0) {
    return SpreadsheetFormat::kXlsx;
  }
  return SpreadsheetFormat::kUnknown;
}

std::string SpreadsheetFormatProblem(SpreadsheetFormat format) {
  switch (format) {
    case SpreadsheetFormat::kUnreadable:
      return "the file does not exist or cannot be read";
    case SpreadsheetFormat::kUnknown:
      return "the file is not a spreadsheet: it is neither an .xls workbook (OLE2 compound "
             "file) nor an .xlsx workbook (ZIP archive)";
    case SpreadsheetFormat::kXls:
    case SpreadsheetFormat::kXlsx:
      break;
  }
  return {};
}

}  // namespace ravonde
