#pragma once

#include <cstdint>
#include <string>

#include "coupons/xls_cell.h"

namespace ravonde {

// A reader of one sheet of an .xls (BIFF) file, row by row. The sheet's first row holds the
// column titles and is skipped; cells are addressed by their 0-based column.
class TXLS {
 public:
  TXLS() = default;
  ~TXLS();
  TXLS(const TXLS&) = delete;
  TXLS& operator=(const TXLS&) = delete;

  // Both ignored while the sheet is open.
  void SetFileName(const std::string& fileName);
  // Found without regard to letter case.
  void SetSheetName(const std::string& sheetName);

  // False when already open or when the file or its sheet cannot be read (see LastError).
  bool Open();
  void Close();
  bool IsOpen() const { return handle_ != nullptr; }

  // Data rows of the open sheet; 0 when closed.
  int64_t RecordCount() const;
  bool Eof() const;
  void Next();
  // The cell of the current row; false when it cannot be read.
  bool FieldValue(int column, XlsCell& cell) const;

  // The reason of the last failure to open, as UTF-8 text.
  const std::string& LastError() const { return lastError_; }

 private:
  std::string fileName_;
  std::string sheetName_;
  const void* handle_ = nullptr;
  uint32_t rows_ = 0;  // rows of the sheet, the title row included
  uint16_t columns_ = 0;
  uint32_t row_ = 1;
  std::string lastError_;
};

}  // namespace ravonde
