// ravonde-xls-reader FILE SHEET: writes the rows of one sheet of an .xls or .xlsx workbook (told
// by the file's first bytes) to standard output in the frames of coupons/xls_row_stream.h. The
// import runs it under limits, so that a spreadsheet that crashes or exhausts the reader costs
// only this process.
#include <cstdio>
#include <string>

#include "base/file_path.h"
#include "coupons/spreadsheet_format.h"
#include "coupons/xls_reader.h"
#include "coupons/xls_row_stream.h"
#include "coupons/xlsx_reader.h"
#include "platform/native_paths.h"

namespace {

bool Write(const std::string& frame) {
  return std::fwrite(frame.data(), 1, frame.size(), stdout) == frame.size();
}

int Fail(const std::string& reason) {
  Write(ravonde::EncodeXlsFailure(reason));
  std::fflush(stdout);
  return 1;
}

// Both readers have the same operations.
template <class Reader>
int WriteRows(Reader& reader, const char* file, const char* sheet) {
  using namespace ravonde;
  reader.SetFileName(file);
  reader.SetSheetName(sheet);
  if (!reader.Open()) return Fail(reader.LastError());
  bool written = Write(EncodeXlsRowCount(reader.RecordCount()));
  XlsRow row(kXlsStreamColumns);
  for (; written && !reader.Eof(); reader.Next()) {
    for (int column = 0; column < kXlsStreamColumns; ++column) {
      XlsCell cell;
      row[column].reset();
      if (reader.FieldValue(column, cell)) row[column] = std::move(cell);
    }
    written = Write(EncodeXlsRow(row));
  }
  written = written && Write(EncodeXlsEnd()) && std::fflush(stdout) == 0;
  return written ? 0 : 3;
}

}  // namespace

int main(int argc, char** argv) {
  using namespace ravonde;
  // The frames are binary: a line-end translation would break them.
  UseBinaryStandardStreams();
  const std::vector<std::string> words = ProgramArguments(argc, argv);
  if (words.size() != 3) {
    std::fprintf(stderr, "usage: ravonde-xls-reader FILE SHEET\n");
    return 2;
  }
  const SpreadsheetFormat format = DetectSpreadsheetFormat(words[1]);
  if (format == SpreadsheetFormat::kXls) {
    TXLS xls;
    return WriteRows(xls, words[1].c_str(), words[2].c_str());
  }
  if (format == SpreadsheetFormat::kXlsx) {
    TXLSX xlsx;
    return WriteRows(xlsx, words[1].c_str(), words[2].c_str());
  }
  return Fail(SpreadsheetFormatProblem(format));
}
