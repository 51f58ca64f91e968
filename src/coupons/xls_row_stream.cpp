/*
 * Encodes sheet rows as typed, length-prefixed frames and decodes them again under size limits.
 * Next reads a header, checks the length against the caps, reads the payload, and then checks that
 * this type of frame may come at this point. That order rests on rowCount_, which is negative
 * until the count frame arrives, and on rows_, which may not pass it. The end, a failure or damage
 * is stored in final_, after which the source is not read again.
 */
#include "coupons/xls_row_stream.h"

#include <bit>
#include <cstring>

namespace ravonde {
namespace {

enum Frame : char {
  kCountFrame = 'N',
  kRowFrame = 'R',
  kEndFrame = 'E',
  kFailureFrame = 'F',
};

// Both ends of the stream must agree on these values. A number tag is followed by 8 bytes, a text
// tag by a 4-byte length and the text, the other two by nothing.
enum CellTag : char {
  kEmptyTag = 0,
  kNumberTag = 1,
  kTextTag = 2,
  kUnreadableTag = 3,
};

// Writes the low byte first whatever the machine's own byte order: 300 in 4 bytes becomes 2C 01 00
// 00.
void PutUint(std::string& out, uint64_t value, int bytes) {
  for (int i = 0; i < bytes; ++i) out.push_back(static_cast<char>((value >> (8 * i)) & 0xff));
}

uint64_t GetUint(const char* in, int bytes) {
  uint64_t value = 0;
  // Where char is signed, a byte such as 0xFF would sign-extend over the higher bits without the
  // cast.
  for (int i = 0; i < bytes; ++i) value |= uint64_t{static_cast<unsigned char>(in[i])} << (8 * i);
  return value;
}

std::string FrameOf(char type, const std::string& payload) {
  std::string out(1, type);
  PutUint(out, payload.size(), 4);
  return out + payload;
}

}  // namespace

std::string EncodeXlsRowCount(int64_t count) {
  std::string payload;
  PutUint(payload, static_cast<uint64_t>(count), 8);
  return FrameOf(kCountFrame, payload);
}

std::string EncodeXlsRow(const XlsRow& row) {
  std::string payload;
  for (const std::optional<XlsCell>& cell : row) {
    if (!cell) {
      payload.push_back(kUnreadableTag);
    } else if (cell->kind == XlsCell::Kind::kNumber) {
      payload.push_back(kNumberTag);
      // The bit pattern is sent, not decimal text, so the number arrives without rounding.
      PutUint(payload, std::bit_cast<uint64_t>(cell->number), 8);
    } else if (cell->kind == XlsCell::Kind::kText) {
      payload.push_back(kTextTag);
      PutUint(payload, cell->text.size(), 4);
      payload += cell->text;
    } else {
      payload.push_back(kEmptyTag);
    }
  }
  return FrameOf(kRowFrame, payload);
}

std::string EncodeXlsEnd() {
  return FrameOf(kEndFrame, {});
}

std::string EncodeXlsFailure(const std::string& reason) {
  // Next accepts at most 4096 payload bytes in a frame that is not a row; a longer reason would be
  // reported as damage.
  return FrameOf(kFailureFrame, reason.substr(0, 4096));
}

XlsRowStreamReader::XlsRowStreamReader(Source source, XlsStreamCaps caps)
    : source_(std::move(source)), caps_(caps) {}

bool XlsRowStreamReader::ReadExactly(char* buffer, size_t n) {
  while (n > 0) {
    // The source may return fewer bytes than asked, as a pipe does, so the loop goes on until all
    // n are there.
    std::ptrdiff_t got = source_(buffer, n);
    if (got <= 0) return false;
    buffer += got;
    n -= static_cast<size_t>(got);
  }
  return true;
}

XlsRowStreamReader::Item XlsRowStreamReader::Damaged(std::string reason) {
  reason_ = std::move(reason);
  final_ = Item::kDamaged;
  return Item::kDamaged;
}

bool XlsRowStreamReader::DecodeRow(const std::string& payload) {
  row_.clear();
  size_t pos = 0;
  while (pos < payload.size()) {
    if (row_.size() >= static_cast<size_t>(kXlsStreamColumns)) return false;
    char tag = payload[pos++];
    XlsCell cell;
    switch (tag) {
      case kEmptyTag:
        break;
      case kNumberTag:
        if (payload.size() - pos < 8) return false;
        cell.kind = XlsCell::Kind::kNumber;
        cell.number = std::bit_cast<double>(GetUint(payload.data() + pos, 8));
        pos += 8;
        break;
      case kTextTag: {
        if (payload.size() - pos < 4) return false;
        size_t length = GetUint(payload.data() + pos, 4);
        pos += 4;
        // pos never passes the payload's end, so the subtraction cannot wrap. Comparing with the
        // bytes left also avoids adding an unchecked length to pos.
        if (length > caps_.cellBytes || payload.size() - pos < length) return false;
        cell.kind = XlsCell::Kind::kText;
        cell.text = payload.substr(pos, length);
        pos += length;
        break;
      }
      case kUnreadableTag:
        // The continue skips the push after the switch, which would add a second entry for this
        // column.
        row_.push_back(std::nullopt);
        continue;
      default:
        return false;
    }
    row_.push_back(std::move(cell));
  }
  // A short row is refused too, so after a kRow item every column index below kXlsStreamColumns is
  // valid in Row.
  return row_.size() == static_cast<size_t>(kXlsStreamColumns);
}

XlsRowStreamReader::Item XlsRowStreamReader::Next() {
  if (final_) return *final_;
  char header[5];
  if (!ReadExactly(header, sizeof header)) return Damaged("the reader stopped before the end");
  const char type = header[0];
  const uint64_t length = GetUint(header + 1, 4);
  const size_t cap = type == kRowFrame ? caps_.rowBytes : 4096;
  // Checked before the payload is allocated, because a damaged 32-bit length could ask for almost
  // 4 GiB.
  if (length > cap) return Damaged("a frame is too large");
  // Headers count as well: a 100-byte payload adds 105.
  total_ += static_cast<int64_t>(sizeof header + length);
  if (total_ > caps_.totalBytes) return Damaged("the sheet is too large");
  std::string payload(length, '\0');
  if (!ReadExactly(payload.data(), length)) return Damaged("the reader stopped before the end");

  const bool counted = rowCount_ >= 0;
  switch (type) {
    case kCountFrame:
      if (counted || length != 8) return Damaged("a misplaced row count");
      rowCount_ = static_cast<int64_t>(GetUint(payload.data(), 8));
      // A count with its top bit set turns negative in the cast and is refused here.
      if (rowCount_ < 0 || rowCount_ > caps_.rows) return Damaged("the sheet has too many rows");
      return Item::kRowCount;
    case kRowFrame:
      if (!counted || rows_ >= rowCount_) return Damaged("more rows than the sheet has");
      if (!DecodeRow(payload)) return Damaged("a row is malformed");
      ++rows_;
      return Item::kRow;
    case kEndFrame:
      if (!counted || length != 0) return Damaged("a misplaced end");
      final_ = Item::kEnd;
      return Item::kEnd;
    case kFailureFrame:
      if (counted) return Damaged("a failure after the row count");
      reason_ = payload;
      final_ = Item::kFailure;
      return Item::kFailure;
    default:
      return Damaged("an unknown frame");
  }
}

}  // namespace ravonde
