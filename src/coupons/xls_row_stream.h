#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "coupons/xls_cell.h"

namespace ravonde {

// The rows of one sheet as the spreadsheet reader process writes them: frames of a type byte,
// a 32-bit little-endian payload length and the payload. The sheet's row count comes first,
// then one frame per row, then the end mark; a reader that cannot open the file writes a
// failure frame with its reason instead.

// Cells per row: the export's columns up to its last one read.
inline constexpr int kXlsStreamColumns = 22;

// A row's cells by column; no value for a cell that could not be read.
using XlsRow = std::vector<std::optional<XlsCell>>;

std::string EncodeXlsRowCount(int64_t count);
std::string EncodeXlsRow(const XlsRow& row);
std::string EncodeXlsEnd();
std::string EncodeXlsFailure(const std::string& reason);

// What a reader of the stream accepts at most; past any of them the stream is damaged.
struct XlsStreamCaps {
  int64_t rows = 1 << 20;  // an .xlsx sheet's own limit (an .xls sheet has 65536)
  size_t cellBytes = 128 * 1024;
  size_t rowBytes = 1024 * 1024;
  int64_t totalBytes = 512ll * 1024 * 1024;
};

// Reads the frames from `source`, which fills up to n bytes and returns the count, 0 at the
// end, or a negative number on an error.
class XlsRowStreamReader {
 public:
  using Source = std::function<std::ptrdiff_t(char* buffer, size_t n)>;
  enum class Item { kRowCount, kRow, kEnd, kFailure, kDamaged };

  explicit XlsRowStreamReader(Source source, XlsStreamCaps caps = {});

  // The next item: the row count (first), a row, the end mark, the reader's failure (with its
  // reason in Reason) or a damaged stream (with what was wrong in Reason). After the end, a
  // failure or damage every further call repeats it.
  Item Next();

  int64_t RowCount() const { return rowCount_; }
  const XlsRow& Row() const { return row_; }
  const std::string& Reason() const { return reason_; }

 private:
  bool ReadExactly(char* buffer, size_t n);
  Item Damaged(std::string reason);
  bool DecodeRow(const std::string& payload);

  Source source_;
  XlsStreamCaps caps_;
  int64_t total_ = 0;
  int64_t rows_ = 0;
  int64_t rowCount_ = -1;
  XlsRow row_;
  std::string reason_;
  std::optional<Item> final_;
};

}  // namespace ravonde
