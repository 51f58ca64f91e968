#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "base/xml_scanner.h"
#include "coupons/xls_reader.h"
#include "coupons/xlsx_dates.h"
#include "coupons/xlsx_package.h"

namespace ravonde {

// A reader of one sheet of an .xlsx (Office Open XML) workbook, row by row, with the interface
// and the cells of TXLS: the sheet's first row holds the column titles and is skipped, cells
// are addressed by their 0-based column, a date cell comes as the text "yyyy-mm-dd" (or
// "yyyy-mm-dd hh:nn:ss"). The sheet is read in pieces, twice: once to count and check its rows
// at Open, once row by row; only the shared strings are held whole.
class TXLSX {
 public:
  explicit TXLSX(XlsxLimits limits = {});
  ~TXLSX();
  TXLSX(const TXLSX&) = delete;
  TXLSX& operator=(const TXLSX&) = delete;

  // Both ignored while the sheet is open.
  void SetFileName(const std::string& fileName);
  // Found without regard to letter case.
  void SetSheetName(const std::string& sheetName);

  // False when already open or when the file or its sheet cannot be read (see LastError).
  bool Open();
  void Close();
  bool IsOpen() const { return open_; }

  // Data rows of the open sheet; 0 when closed.
  int64_t RecordCount() const;
  bool Eof() const;
  void Next();
  // The cell of the current row; false when it cannot be read.
  bool FieldValue(int column, XlsCell& cell) const;

  // The reason of the last failure to open, as UTF-8 text.
  const std::string& LastError() const { return lastError_; }

 private:
  // The cells of one row element.
  struct Row {
    std::vector<XlsCell> cells;
    std::vector<char> unreadable;
    bool failed = false;
    void Clear();
  };

  bool Fail(std::string error);
  bool OpenSheet();
  bool FindParts(std::string& sheet, std::string& strings, std::string& styles);
  bool LoadStyles(const std::string& part);
  bool LoadSharedStrings(const std::string& part);
  bool CountRows(const std::string& part);
  // A scanner over the part; without text events when `text` is false.
  std::unique_ptr<XmlScanner> ScanPart(const std::string& part, int64_t cap, bool text = true);
  std::string ScanError(const XmlScanner& scanner, const std::string& part) const;
  // Reads ahead the next row element of the sheet; false when the sheet cannot be read further.
  bool ReadRow();
  void ReadCell(Row& row, int& column, size_t& textBytes);
  void LoadCurrent();

  XlsxLimits limits_;
  std::string fileName_;
  std::string sheetName_;
  bool open_ = false;
  std::unique_ptr<XlsxPackage> package_;
  std::unique_ptr<XmlScanner> sheet_;
  bool date1904_ = false;
  std::vector<XlsxDateKind> styleDates_;  // by cell style index
  std::string strings_;                   // the shared strings one after another
  std::vector<uint32_t> stringEnds_;
  int64_t lastRow_ = 0;   // the number of the sheet's last row, from 1
  int64_t row_ = 0;       // the number of the current row
  int64_t aheadRow_ = 0;  // the number of the row read ahead; 0 for none
  bool sheetEnded_ = false;
  bool sheetDataOpen_ = false;
  bool sheetFailed_ = false;
  Row current_;
  Row ahead_;
  std::string lastError_;
};

}  // namespace ravonde
