// Arbitrary bytes as the output of the spreadsheet reader process, handed over in pieces of
// every size: the import's side of the pipe reads them without a crash, never takes more rows
// than the sheet announced, stays at its end once there, and every row it takes is one the
// reader could have written.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include "coupons/xls_row_stream.h"

namespace {

bool SameCell(const std::optional<ravonde::XlsCell>& a, const std::optional<ravonde::XlsCell>& b) {
  if (a.has_value() != b.has_value()) return false;
  if (!a) return true;
  if (a->kind != b->kind || a->text != b->text) return false;
  return std::memcmp(&a->number, &b->number, sizeof a->number) == 0;  // NaNs too
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  const size_t piece = data[0] % 16 + 1;
  const std::string bytes(reinterpret_cast<const char*>(data + 1), size - 1);
  size_t at = 0;
  ravonde::XlsStreamCaps caps;
  caps.rowBytes = 4096;
  caps.cellBytes = 1024;
  caps.totalBytes = 64 * 1024;
  ravonde::XlsRowStreamReader reader(
      [&](char* buffer, size_t n) -> std::ptrdiff_t {
        n = std::min({n, piece, bytes.size() - at});
        std::memcpy(buffer, bytes.data() + at, n);
        at += n;
        return static_cast<std::ptrdiff_t>(n);
      },
      caps);

  using Item = ravonde::XlsRowStreamReader::Item;
  int64_t rows = 0;
  for (;;) {
    Item item = reader.Next();
    if (item == Item::kRow) {
      ++rows;
      const ravonde::XlsRow& row = reader.Row();
      if (row.size() != static_cast<size_t>(ravonde::kXlsStreamColumns) ||
          rows > reader.RowCount()) {
        std::abort();
      }
      // The frame the reader would write for this row reads back as the same row.
      const std::string frame = ravonde::EncodeXlsRowCount(1) + ravonde::EncodeXlsRow(row);
      size_t pos = 0;
      ravonde::XlsRowStreamReader again([&](char* buffer, size_t n) -> std::ptrdiff_t {
        n = std::min(n, frame.size() - pos);
        std::memcpy(buffer, frame.data() + pos, n);
        pos += n;
        return static_cast<std::ptrdiff_t>(n);
      });
      if (again.Next() != Item::kRowCount || again.Next() != Item::kRow) std::abort();
      for (size_t i = 0; i < row.size(); ++i) {
        if (!SameCell(again.Row()[i], row[i])) std::abort();
      }
      continue;
    }
    if (item == Item::kRowCount) continue;
    // The end, a failure and damage are final.
    if (reader.Next() != item || (item == Item::kDamaged && reader.Reason().empty())) std::abort();
    break;
  }
  return 0;
}
