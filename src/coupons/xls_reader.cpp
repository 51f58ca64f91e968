/*
 * Reads one sheet of a workbook through FreeXL, one current row at a time. Open looks the sheet up
 * by name, makes it FreeXL's active sheet and stores the handle only once all of that has worked.
 * The stored handle is what marks the reader as open, and the row methods depend on it. Next just
 * moves an index; FieldValue fetches a cell at that index on request. The names must be set before
 * Open, and after Close the same object can be opened again.
 */
#include "coupons/xls_reader.h"

#include <freexl.h>

#include <cmath>
#include <cstdio>

#include "base/ascii.h"
#include "base/file_path.h"
#include "platform/native_paths.h"

namespace ravonde {
namespace {

std::string FreeXlErrorText(int code) {
  switch (code) {
    case FREEXL_FILE_NOT_FOUND:
      return "the file does not exist or cannot be read";
    case FREEXL_INSUFFICIENT_MEMORY:
      return "not enough memory";
    case FREEXL_INVALID_CFBF_HEADER:
    case FREEXL_CFBF_INVALID_SIGNATURE:
      return "the file is not a spreadsheet";
    case FREEXL_BIFF_WORKBOOK_NOT_FOUND:
      return "the file holds no workbook";
    case FREEXL_CRAFTED_FILE:
      return "the spreadsheet is severely damaged";
    case FREEXL_UNSUPPORTED_CHARSET:
      return "the workbook's character set is not supported";
    default:
      return "the spreadsheet is damaged (error " + std::to_string(code) + ")";
  }
}

}  // namespace

TXLS::~TXLS() {
  Close();
}

void TXLS::SetFileName(const std::string& fileName) {
  if (!IsOpen()) fileName_ = fileName;
}

void TXLS::SetSheetName(const std::string& sheetName) {
  if (!IsOpen()) sheetName_ = sheetName;
}

bool TXLS::Open() {
  if (IsOpen()) return false;
  lastError_.clear();
  const void* handle = nullptr;
  int rc = freexl_open(NarrowPath(fileName_).c_str(), &handle);
  if (rc != FREEXL_OK) {
    // handle_ has not taken this handle, so Close would not release it.
    if (handle != nullptr) freexl_close(handle);
    lastError_ = FreeXlErrorText(rc);
    return false;
  }
  unsigned int sheets = 0;
  rc = freexl_get_info(handle, FREEXL_BIFF_SHEET_COUNT, &sheets);
  bool found = false;
  for (unsigned int i = 0; rc == FREEXL_OK && i < sheets && !found; ++i) {
    const char* name = nullptr;
    if (freexl_get_worksheet_name(handle, static_cast<unsigned short>(i), &name) != FREEXL_OK ||
        name == nullptr || !SameIgnoringAsciiCase(name, sheetName_)) {
      continue;
    }
    // The dimensions are those of the active sheet, so selecting has to come first. If either call
    // fails, the search goes on to the later sheets.
    found = freexl_select_active_worksheet(handle, static_cast<unsigned short>(i)) == FREEXL_OK &&
            freexl_worksheet_dimensions(handle, &rows_, &columns_) == FREEXL_OK;
  }
  if (!found) {
    freexl_close(handle);
    lastError_ = "the workbook has no readable sheet \"" + sheetName_ + "\"";
    return false;
  }
  handle_ = handle;
  row_ = 1;
  return true;
}

void TXLS::Close() {
  if (handle_ != nullptr) freexl_close(handle_);
  handle_ = nullptr;
  rows_ = 0;
  columns_ = 0;
  row_ = 1;
}

int64_t TXLS::RecordCount() const {
  // Five rows with the titles make 4 records. Testing for zero first keeps the unsigned
  // subtraction from wrapping on a sheet without rows.
  return IsOpen() && rows_ > 0 ? rows_ - 1 : 0;
}

bool TXLS::Eof() const {
  // row_ is 0-based: with five rows it runs from 1 to 4, and 5 is the end.
  return !IsOpen() || row_ >= rows_;
}

void TXLS::Next() {
  if (!Eof()) ++row_;
}

bool TXLS::FieldValue(int column, XlsCell& cell) const {
  // Reset first, so that a false result leaves an empty cell and not the caller's previous value.
  cell = XlsCell{};
  if (Eof() || column < 0) return false;
  // Columns the sheet does not reach are empty.
  if (column >= columns_) return true;
  FreeXL_CellValue value;
  if (freexl_get_cell_value(handle_, row_, static_cast<unsigned short>(column), &value) !=
      FREEXL_OK) {
    return false;
  }
  switch (value.type) {
    case FREEXL_CELL_INT:
      cell.kind = XlsCell::Kind::kNumber;
      cell.number = value.value.int_value;
      break;
    case FREEXL_CELL_DOUBLE:
      cell.kind = XlsCell::Kind::kNumber;
      cell.number = value.value.double_value;
      break;
    case FREEXL_CELL_TEXT:
    case FREEXL_CELL_SST_TEXT:
    case FREEXL_CELL_DATE:
    case FREEXL_CELL_DATETIME:
    case FREEXL_CELL_TIME:
      cell.kind = XlsCell::Kind::kText;
      // A std::string must not be assigned a null pointer.
      cell.text = value.value.text_value != nullptr ? value.value.text_value : "";
      break;
    // Other cell types stay kEmpty and still count as read.
    default:
      break;
  }
  return true;
}

}  // namespace ravonde
