// ravonde-xls-reader FILE SHEET: writes the rows of one sheet to standard output in the frames
// of coupons/xls_row_stream.h. The import runs it under limits, so that a spreadsheet that
// crashes or exhausts the reader costs only this process.
#include <cstdio>
#include <string>

#include "coupons/xls_reader.h"
#include "coupons/xls_row_stream.h"

namespace {

bool Write(const std::string& frame) {
  return std::fwrite(frame.data(), 1, frame.size(), stdout) == frame.size();
}

}  // namespace

int main(int argc, char** argv) {
  using namespace ravonde;
  if (argc != 3) {
    std::fprintf(stderr, "usage: ravonde-xls-reader FILE SHEET\n");
    return 2;
  }
  TXLS xls;
  xls.SetFileName(argv[1]);
  xls.SetSheetName(argv[2]);
  if (!xls.Open()) {
    Write(EncodeXlsFailure(xls.LastError()));
    std::fflush(stdout);
    return 1;
  }
  bool written = Write(EncodeXlsRowCount(xls.RecordCount()));
  XlsRow row(kXlsStreamColumns);
  for (; written && !xls.Eof(); xls.Next()) {
    for (int column = 0; column < kXlsStreamColumns; ++column) {
      XlsCell cell;
      row[column].reset();
      if (xls.FieldValue(column, cell)) row[column] = std::move(cell);
    }
    written = Write(EncodeXlsRow(row));
  }
  written = written && Write(EncodeXlsEnd()) && std::fflush(stdout) == 0;
  return written ? 0 : 3;
}
