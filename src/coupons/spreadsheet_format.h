#pragma once

#include <string>

namespace ravonde {

// The kinds of spreadsheet file the import reads, told by their first bytes, never by the
// file's name: a download is saved under a temporary name.
enum class SpreadsheetFormat {
  kUnreadable,  // the file cannot be opened or read
  kUnknown,     // neither of the two
  kXls,         // an OLE2 compound file (BIFF workbook)
  kXlsx,        // a ZIP archive (Office Open XML workbook)
};

SpreadsheetFormat DetectSpreadsheetFormat(const std::string& fileName);

// Why a file of the format cannot be imported, as UTF-8 text; empty for the two readable ones.
std::string SpreadsheetFormatProblem(SpreadsheetFormat format);

}  // namespace ravonde
