/*
 * Feeds encoded byte strings to the row stream reader and checks the items it hands out. The bytes
 * come from the Encode functions, are sometimes bent out of shape, and are served a few at a time
 * so that frames cross the borders of reads. A good stream is a row count, that many rows and an
 * end mark; a failure frame can come instead of the count. The reader is driven by calling Next()
 * until it gives an end, a failure or damage.
 */
#include "coupons/xls_row_stream.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>

namespace ravonde {
namespace {

using Item = XlsRowStreamReader::Item;

// Serves `bytes` in pieces of at most `chunk`: 20 bytes arrive as 7, 7 and 6, and then 0 marks the
// end. The position is held by a shared pointer, so copies of the returned function go on from the
// same place.
XlsRowStreamReader::Source FromBytes(const std::string& bytes, size_t chunk = 7) {
  auto pos = std::make_shared<size_t>(0);
  return [bytes, pos, chunk](char* buffer, size_t n) -> std::ptrdiff_t {
    size_t take = std::min({n, chunk, bytes.size() - *pos});
    std::memcpy(buffer, bytes.data() + *pos, take);
    *pos += take;
    return static_cast<std::ptrdiff_t>(take);
  };
}

XlsCell Number(double value) {
  XlsCell cell;
  cell.kind = XlsCell::Kind::kNumber;
  cell.number = value;
  return cell;
}

XlsCell Text(std::string text) {
  XlsCell cell;
  cell.kind = XlsCell::Kind::kText;
  cell.text = std::move(text);
  return cell;
}

XlsRow SampleRow() {
  XlsRow row(kXlsStreamColumns);
  row[0] = Number(123456789012.0);
  // The length is given because the text holds a NUL, at which a plain C string would end. In
  // UTF-8 it is 16 bytes up to the NUL, the NUL itself, the x and the literal's closing NUL, 19 in
  // all.
  row[1] = Text(std::string("满99元减10元\0x", 19));
  // A present but empty cell, unlike row[3], which has no value and so means unreadable. The
  // stream has to keep the two apart.
  row[2] = XlsCell{};
  row[6] = Number(-0.1);
  // row[3] and the rest stay unreadable
  return row;
}

TEST(XlsRowStream, CarriesRowsCellByCellInSmallReads) {
  std::string bytes = EncodeXlsRowCount(2) + EncodeXlsRow(SampleRow()) +
                      EncodeXlsRow(XlsRow(kXlsStreamColumns, XlsCell{})) + EncodeXlsEnd();
  XlsRowStreamReader reader(FromBytes(bytes));
  ASSERT_EQ(reader.Next(), Item::kRowCount);
  EXPECT_EQ(reader.RowCount(), 2);
  ASSERT_EQ(reader.Next(), Item::kRow);
  const XlsRow& row = reader.Row();
  ASSERT_EQ(row.size(), static_cast<size_t>(kXlsStreamColumns));
  ASSERT_TRUE(row[0] && row[1] && row[2] && row[6]);
  EXPECT_EQ(row[0]->Text(), "123456789012");
  EXPECT_EQ(row[1]->text, std::string("满99元减10元\0x", 19));
  EXPECT_EQ(row[2]->kind, XlsCell::Kind::kEmpty);
  EXPECT_EQ(row[6]->number, -0.1);
  EXPECT_FALSE(row[3].has_value());
  EXPECT_FALSE(row[21].has_value());
  ASSERT_EQ(reader.Next(), Item::kRow);
  EXPECT_TRUE(reader.Row()[0].has_value() && reader.Row()[0]->empty());
  EXPECT_EQ(reader.Next(), Item::kEnd);
  EXPECT_EQ(reader.Next(), Item::kEnd);
}

TEST(XlsRowStream, TheReadersFailureComesWithItsReason) {
  XlsRowStreamReader reader(FromBytes(EncodeXlsFailure("the file is not a spreadsheet")));
  EXPECT_EQ(reader.Next(), Item::kFailure);
  EXPECT_EQ(reader.Reason(), "the file is not a spreadsheet");
}

TEST(XlsRowStream, AStreamOutOfShapeOrPastItsCapsIsDamaged) {
  const std::string count = EncodeXlsRowCount(3);
  const std::string row = EncodeXlsRow(SampleRow());
  XlsRow wide = SampleRow();
  wide.push_back(XlsCell{});
  XlsRow bigCell = SampleRow();
  bigCell[1] = Text(std::string(120, 'x'));
  std::string badTag = row;
  // A frame opens with one letter and four more header bytes, so byte 5 is the tag of the first
  // cell.
  badTag[5] = 9;
  std::string hugeFrame = count + "R" + std::string("\xff\xff\xff\x7f", 4);
  XlsStreamCaps caps;
  // Lowered so that small inputs pass them: the 120-byte cell exceeds 100 and a count of 6 exceeds
  // 5 rows.
  caps.cellBytes = 100;
  caps.rows = 5;
  caps.totalBytes = 250;  // the count and three rows
  // `items` counts the row count as well as the rows. With five rows sent against 250 bytes, the
  // count and three rows pass, which makes 4, and the fourth row is damage.
  struct Case {
    const char* name;
    std::string bytes;
    int items;  // good items before the damage
  } cases[] = {
      {"empty", "", 0},
      {"cut in a header", count.substr(0, 3), 0},
      {"cut in a row", count + row.substr(0, row.size() - 1), 1},
      {"no end mark", count + row, 2},
      {"a row before the count", row, 0},
      {"an end before the count", EncodeXlsEnd(), 0},
      {"two counts", count + count, 1},
      {"more rows than counted", EncodeXlsRowCount(1) + row + row, 2},
      {"more rows than a sheet holds", EncodeXlsRowCount(6), 0},
      {"a row too wide", count + EncodeXlsRow(wide), 1},
      {"a row too narrow", count + EncodeXlsRow(XlsRow(3)), 1},
      {"an unknown cell tag", count + badTag, 1},
      {"a cell too large", count + EncodeXlsRow(bigCell), 1},
      {"a frame too large", hugeFrame, 1},
      {"too many bytes", EncodeXlsRowCount(5) + row + row + row + row + row, 4},
      {"an unknown frame", count + "Z" + std::string(4, '\0'), 1},
      {"a failure after the count", count + EncodeXlsFailure("late"), 1},
  };
  for (const Case& c : cases) {
    XlsRowStreamReader reader(FromBytes(c.bytes), caps);
    int items = 0;
    Item item;
    while ((item = reader.Next()) == Item::kRowCount || item == Item::kRow) ++items;
    EXPECT_EQ(item, Item::kDamaged) << c.name;
    EXPECT_EQ(items, c.items) << c.name;
    EXPECT_FALSE(reader.Reason().empty()) << c.name;
    // Damage is final: asking again must not pick up reading in the middle of a broken frame.
    EXPECT_EQ(reader.Next(), Item::kDamaged) << c.name;
  }
}

}  // namespace
}  // namespace ravonde
