/*
 * Writes small workbooks with the fixtures, opens them with TXLSX and compares the rows as text.
 * The fixture's Open() makes a new reader for each workbook, and ReadAll() then walks it from the
 * current record to the end, turning cells into short strings that show their kind. Other tests
 * call the date functions and the format detection directly. The refusal tests lower one limit or
 * break one part at a time and look for the matching words in LastError().
 */
#include "coupons/xlsx_reader.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "coupons/spreadsheet_format.h"
#include "coupons/xlsx_dates.h"
#include "support/temp_dir.h"
#include "xlsx_fixtures.h"

namespace ravonde {
namespace {

using testing::WorkbookContent;
using testing::XlsxParts;

// Every row of the sheet as text cells ("n:" for numbers, "?" unreadable), empty cells "".
std::vector<std::vector<std::string>> ReadAll(TXLSX& xlsx, int columns) {
  // Starts at the reader's current record and leaves it at the end, so a second call on the same
  // reader gives no rows.
  std::vector<std::vector<std::string>> rows;
  for (; !xlsx.Eof(); xlsx.Next()) {
    std::vector<std::string> row;
    for (int column = 0; column < columns; ++column) {
      XlsCell cell;
      if (!xlsx.FieldValue(column, cell)) {
        row.push_back("?");
      } else if (cell.kind == XlsCell::Kind::kNumber) {
        row.push_back("n:" + cell.Text());
      } else {
        row.push_back(cell.text);
      }
    }
    rows.push_back(row);
  }
  return rows;
}

class XlsxReaderTest : public ::testing::Test {
 protected:
  // Writes the parts over the previous book and replaces the reader, so RecordCount() and
  // LastError() belong to the latest call. The sheet is asked for in capitals while the default
  // name is "page1", so nearly every test also relies on names matching without regard to case.
  bool Open(const XlsxParts& parts, XlsxLimits limits = {}) {
    testing::WriteXlsx(file(), parts);
    xlsx = std::make_unique<TXLSX>(limits);
    xlsx->SetFileName(file());
    xlsx->SetSheetName("PAGE1");
    return xlsx->Open();
  }
  std::string file() const { return (dir.path() / "book.xlsx").string(); }

  testing::TempDir dir;
  std::unique_ptr<TXLSX> xlsx;
};

TEST_F(XlsxReaderTest, ReadsEveryKindOfCellAsTheXlsReaderGivesIt) {
  WorkbookContent book;
  // String 1 is made of two formatted runs that must be joined, and its phonetic reading must be
  // left out. String 2 has the escape _x000D_ for a carriage return, next to ordinary XML
  // references.
  book.sharedStrings =
      "<si><t>标题</t></si>"
      "<si><r><t>rich </t></r><r><rPr><b/></rPr><t>text</t></r><rPh><t>reading</t></rPh></si>"
      "<si><t>a_x000D_b &amp; &lt;c&gt; &#x5929;</t></si>";
  // Styles: 0 general, 1 built-in date 14, 2 custom date, 3 date-time 22, 4 custom number with
  // a quoted "d", 5 time 21.
  book.numFmts =
      "<numFmt numFmtId=\"164\" formatCode=\"yyyy/mm/dd;@\"/>"
      "<numFmt numFmtId=\"165\" formatCode=\"0.00&quot; days&quot;\"/>";
  // A cell's `s` counts from 0 into this list, not into the formats: s="2" is the third entry,
  // whose format 164 is defined above.
  book.cellXfs =
      "<xf numFmtId=\"0\"/><xf numFmtId=\"14\"/><xf numFmtId=\"164\"/><xf numFmtId=\"22\"/>"
      "<xf numFmtId=\"165\"/><xf numFmtId=\"21\"/>";
  book.rows =
      "<row r=\"1\"><c r=\"A1\" t=\"s\"><v>0</v></c></row>"
      "<row r=\"2\"><c r=\"A2\"><v>520000015264</v></c><c r=\"B2\" t=\"s\"><v>1</v></c>"
      "<c r=\"C2\" t=\"s\"><v>2</v></c><c r=\"D2\" t=\"inlineStr\"><is><t>行内</t></is></c>"
      "<c r=\"E2\" t=\"b\"><v>1</v></c><c r=\"F2\" t=\"e\"><v>#N/A</v></c>"
      "<c r=\"G2\" t=\"str\"><f>A2&amp;\"x\"</f><v>计算</v></c><c r=\"H2\" s=\"1\"/>"
      "<c r=\"J2\"><v>19.9</v></c></row>"
      // Row 3 is missing: an empty row between.
      "<row r=\"4\"><c r=\"A4\" s=\"1\"><v>45413</v></c><c r=\"B4\" s=\"2\"><v>45413.75</v></c>"
      "<c r=\"C4\" s=\"3\"><v>45413.5</v></c><c r=\"D4\" s=\"4\"><v>2.5</v></c>"
      "<c r=\"E4\" s=\"5\"><v>0.25</v></c><c r=\"F4\" t=\"d\" s=\"1\"><v>2024-06-01T00:00:00</v>"
      "</c><c r=\"G4\" s=\"1\"><v>-3</v></c><c r=\"H4\" s=\"9\"><v>7</v></c></row>"
      // Cells without references follow each other.
      "<row><c><v>1</v></c><c t=\"inlineStr\"><is><t xml:space=\"preserve\"> b </t></is></c>"
      "</row>";
  ASSERT_TRUE(Open(testing::WorkbookParts(book))) << xlsx->LastError();
  // Row 1 holds the headings and is not a record. Rows 2 to 4 count, including the absent row 3,
  // and the row without a number follows as row 5, which makes 4.
  EXPECT_EQ(xlsx->RecordCount(), 4);
  auto rows = ReadAll(*xlsx, 10);
  using Row = std::vector<std::string>;
  ASSERT_EQ(rows.size(), 4u);
  EXPECT_EQ(rows[0], (Row{"n:520000015264", "rich text", "a\rb & <c> 天", "行内", "n:1", "", "计算",
                          "", "", "n:19.9"}));
  EXPECT_EQ(rows[1], Row(10, ""));
  // The format decides the text: 45413.75 under a date format loses its time, and 0.25 under a
  // time format is a quarter of a day, 06:00:00. The -3 is before the first date and style 9 does
  // not exist among the six, so both cells stay numbers.
  EXPECT_EQ(rows[2], (Row{"2024-05-01", "2024-05-01", "2024-05-01 12:00:00", "n:2.5", "06:00:00",
                          "2024-06-01", "n:-3", "n:7", "", ""}));
  // Without references the cells fall into columns A and B, and the spaces around "b" are kept.
  EXPECT_EQ(rows[3], (Row{"n:1", " b ", "", "", "", "", "", "", "", ""}));
  EXPECT_TRUE(xlsx->Eof());
  XlsCell cell;
  // Past the last record there is no row to read from, so the call fails instead of repeating the
  // last one.
  EXPECT_FALSE(xlsx->FieldValue(0, cell));
}

TEST_F(XlsxReaderTest, DatesFollowTheWorkbooksBase) {
  for (bool date1904 : {false, true}) {
    WorkbookContent book;
    book.date1904 = date1904;
    book.cellXfs = "<xf numFmtId=\"0\"/><xf numFmtId=\"14\"/>";
    book.rows =
        "<row r=\"2\"><c r=\"A2\" s=\"1\"><v>1</v></c><c r=\"B2\" s=\"1\"><v>61</v></c>"
        "<c r=\"C2\" s=\"1\"><v>43982</v></c></row>";
    ASSERT_TRUE(Open(testing::WorkbookParts(book))) << xlsx->LastError();
    auto rows = ReadAll(*xlsx, 3);
    ASSERT_EQ(rows.size(), 1u);
    // Serial 1 is the second day in the 1904 system, whose count starts at 0. The two systems lie
    // 1462 days apart: 43982 + 1462 = 45444, which is 2024-06-01 in the 1900 system.
    if (date1904) {
      EXPECT_EQ(rows[0], (std::vector<std::string>{"1904-01-02", "1904-03-02", "2024-06-01"}));
    } else {
      // Serial 61 is the first of March because the 1900 system counts a 29 February 1900, serial
      // 60, that never existed.
      EXPECT_EQ(rows[0], (std::vector<std::string>{"1900-01-01", "1900-03-01", "2020-05-31"}));
    }
  }
}

TEST(XlsxDates, FormatCodesAndSerials) {
  // A d, m, y, h or s counts only as a format letter. In quotes, after a backslash or in a
  // bracketed colour or currency it is plain text, whereas [h] is elapsed hours and does count.
  struct {
    const char* code;
    XlsxDateKind kind;
  } codes[] = {
      {"yyyy-mm-dd", XlsxDateKind::kDate},
      {"m/d/yy", XlsxDateKind::kDate},
      {"mmm", XlsxDateKind::kDate},
      {"h:mm:ss", XlsxDateKind::kTime},
      {"[h]:mm", XlsxDateKind::kTime},
      {"yyyy-mm-dd hh:mm", XlsxDateKind::kDateTime},
      {"yyyy\"年\"m\"月\"d\"日\"", XlsxDateKind::kDate},
      {"General", XlsxDateKind::kNone},
      {"0.00E+00", XlsxDateKind::kNone},
      {"#,##0.00\"days\"", XlsxDateKind::kNone},
      {"[Red][$¥-804]#,##0", XlsxDateKind::kNone},
      {"\\d0", XlsxDateKind::kNone},
      {"@", XlsxDateKind::kNone},
  };
  for (const auto& c : codes) EXPECT_EQ(FormatCodeDateKind(c.code), c.kind) << c.code;
  EXPECT_EQ(BuiltInDateKind(14), XlsxDateKind::kDate);
  EXPECT_EQ(BuiltInDateKind(22), XlsxDateKind::kDateTime);
  EXPECT_EQ(BuiltInDateKind(46), XlsxDateKind::kTime);
  EXPECT_EQ(BuiltInDateKind(2), XlsxDateKind::kNone);
  // The last day before the fictitious serial 60; serials up to here are not shifted by it.
  EXPECT_EQ(SerialDateText(59, false, XlsxDateKind::kDate), "1900-02-28");
  // Less than a thousandth of a second before midnight. The time is rounded before the date is
  // taken, so the result is the next day and not the first of May.
  EXPECT_EQ(SerialDateText(45413.99999999, false, XlsxDateKind::kDate), "2024-05-02");
  EXPECT_EQ(SerialDateText(45413.5, false, XlsxDateKind::kDateTime), "2024-05-01 12:00:00");
  // The last day of the year 9999 is the highest serial accepted; the next one gives no text, and
  // neither does a negative one.
  EXPECT_EQ(SerialDateText(2958465, false, XlsxDateKind::kDate), "9999-12-31");
  EXPECT_FALSE(SerialDateText(2958466, false, XlsxDateKind::kDate));
  EXPECT_FALSE(SerialDateText(-1, false, XlsxDateKind::kDate));
  EXPECT_FALSE(SerialDateText(45413, false, XlsxDateKind::kNone));
}

TEST_F(XlsxReaderTest, FindsTheSheetByNameAndRefusesWhatItCannotRead) {
  WorkbookContent book;
  book.rows = "<row r=\"2\"><c r=\"A2\"><v>1</v></c></row>";
  book.sheet = "Page1";
  ASSERT_TRUE(Open(testing::WorkbookParts(book)));
  EXPECT_EQ(ReadAll(*xlsx, 1), (std::vector<std::vector<std::string>>{{"n:1"}}));

  // The workbook still has two sheets, "Other" and "Sheet1", but neither may be taken in place of
  // the one asked for. After the refusal the reader behaves like an empty one.
  book.sheet = "Sheet1";
  EXPECT_FALSE(Open(testing::WorkbookParts(book)));
  EXPECT_EQ(xlsx->LastError(), "the workbook has no readable sheet \"PAGE1\"");
  EXPECT_EQ(xlsx->RecordCount(), 0);
  EXPECT_TRUE(xlsx->Eof());

  book.sheet = "page1";
  const std::string zip = testing::ZipOf(testing::WorkbookParts(book));
  // Half of the archive lacks the end record, which stands last and tells where the directory is.
  testing::WriteFileBytes(file(), zip.substr(0, zip.size() / 2));
  // Set up by hand, because the fixture's Open() would write a whole workbook over the cut file.
  xlsx = std::make_unique<TXLSX>();
  xlsx->SetFileName(file());
  xlsx->SetSheetName("page1");
  EXPECT_FALSE(xlsx->Open());
  EXPECT_NE(xlsx->LastError().find("archive is damaged"), std::string::npos) << xlsx->LastError();
}

// Some writers prefix every element of the sheet with a namespace prefix of their choice.
TEST_F(XlsxReaderTest, ReadsASheetWhoseElementsCarryAPrefix) {
  XlsxParts parts = testing::WorkbookParts({});
  // Replaces the sheet alone; the other parts keep their elements without a prefix. The cell is in
  // column B, so the skipped column A must read as empty.
  parts["xl/worksheets/data.xml"] =
      "<s:worksheet xmlns:s=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\">"
      "<s:sheetData><s:row r=\"2\"><s:c r=\"B2\" t=\"inlineStr\"><s:is><s:t>x</s:t></s:is>"
      "</s:c></s:row></s:sheetData></s:worksheet>";
  ASSERT_TRUE(Open(parts)) << xlsx->LastError();
  EXPECT_EQ(ReadAll(*xlsx, 2), (std::vector<std::vector<std::string>>{{"", "x"}}));
}

// Each limit and each XML trick, on a small workbook with the limits lowered where needed.
TEST_F(XlsxReaderTest, RefusesWorkbooksPastItsLimits) {
  // Starts from a small workbook that is valid, applies one change and then builds the parts, so
  // each refusal comes from that change or from the lowered limit.
  auto with = [](std::function<void(WorkbookContent&)> change) {
    WorkbookContent book;
    book.rows = "<row r=\"2\"><c r=\"A2\" t=\"s\"><v>0</v></c></row>";
    book.sharedStrings = "<si><t>x</t></si>";
    change(book);
    return testing::WorkbookParts(book);
  };
  std::string deep;
  // A hundred elements inside each other, all properly closed, so depth is the only thing to
  // object to.
  for (int i = 0; i < 100; ++i) deep += "<x>";
  for (int i = 0; i < 100; ++i) deep += "</x>";
  // Entity b would expand to 8 times 10 characters. The amount is harmless; the declaration itself
  // has to be refused.
  const std::string laughs =
      "<!DOCTYPE sst [<!ENTITY a \"aaaaaaaaaa\"><!ENTITY b \"&a;&a;&a;&a;&a;&a;&a;&a;\">]>";
  XlsxParts entity = with([](WorkbookContent&) {});
  entity["xl/sharedStrings.xml"] = laughs + "<sst xmlns=\"x\"><si><t>&b;</t></si></sst>";
  // The same reference without a declaration, which fails for another reason and must give another
  // message.
  XlsxParts undeclared = with([](WorkbookContent&) {});
  undeclared["xl/sharedStrings.xml"] = "<sst><si><t>&b;</t></si></sst>";
  XlsxParts many = with([](WorkbookContent&) {});
  // Together with the 7 parts of the workbook itself this makes 27 entries against a limit of 20.
  for (int i = 0; i < 20; ++i) many["extra/" + std::to_string(i)] = "x";

  // `limit` is left empty where the default limits are enough to refuse the workbook; `error` is a
  // part of the expected message.
  struct Case {
    const char* name;
    XlsxParts parts;
    std::function<void(XlsxLimits&)> limit;
    const char* error;
  } cases[] = {
      {"deep nesting", with([&](WorkbookContent& s) { s.rows += deep; }), {}, "nested too deeply"},
      {"entity expansion", entity, {}, "document type declaration is not allowed"},
      {"undeclared entity", undeclared, {}, "malformed reference"},
      {"sheet too large", with([](WorkbookContent& s) { s.rows += std::string(5000, ' '); }),
       [](XlsxLimits& l) { l.sheetBytes = 4096; }, "unpacks to more than"},
      {"workbook too large", with([](WorkbookContent& s) { s.rows += std::string(5000, ' '); }),
       [](XlsxLimits& l) { l.totalBytes = 4096; }, "workbook unpacks to more than"},
      {"too many entries", many, [](XlsxLimits& l) { l.entries = 20; }, "too many entries"},
      {"too many strings", with([](WorkbookContent& s) { s.sharedStrings += "<si><t>y</t></si>"; }),
       [](XlsxLimits& l) { l.sharedStrings = 1; }, "more than 1 shared strings"},
      {"token too large", with([](WorkbookContent& s) {
         s.sharedStrings = "<si><t>" + std::string(3000, 'x') + "</t></si>";
       }),
       [](XlsxLimits& l) { l.xmlToken = 1024; }, "too large"},
      {"too many rows", with([](WorkbookContent& s) { s.rows = "<row r=\"11\"/>"; }),
       [](XlsxLimits& l) { l.rows = 10; }, "too many rows"},
      {"rows out of order",
       with([](WorkbookContent& s) { s.rows = "<row r=\"3\"/><row r=\"2\"/>"; }),
       {},
       "out of order"},
      {"unclosed sheet",
       with([](WorkbookContent& s) { s.rows = "<row r=\"2\">"; }),
       {},
       "does not match"},
  };
  for (const Case& c : cases) {
    // New for each case, so a limit lowered for one does not carry over to the next.
    XlsxLimits limits;
    // Calling an empty std::function would throw, hence the test.
    if (c.limit) c.limit(limits);
    EXPECT_FALSE(Open(c.parts, limits)) << c.name;
    // Failing to open is not enough: the message must name the limit or fault the case is about.
    EXPECT_NE(xlsx->LastError().find(c.error), std::string::npos)
        << c.name << ": " << xlsx->LastError();
  }
}

// Cells the sheet cannot give: no such shared string (or no shared strings at all), a row
// past the limit of its text. The other cells and rows still read.
TEST_F(XlsxReaderTest, CellsThatCannotBeReadAreUnreadable) {
  WorkbookContent book;
  book.withSharedStrings = false;
  book.rows =
      "<row r=\"2\"><c r=\"A2\" t=\"s\"><v>0</v></c><c r=\"B2\"><v>5</v></c></row>"
      "<row r=\"3\"><c r=\"A3\" t=\"inlineStr\"><is><t>" +
      std::string(2000, 'x') + "</t></is></c></row><row r=\"4\"><c r=\"A4\"><v>4</v></c></row>";
  XlsxLimits limits;
  // The text of row 3 has 2000 bytes, twice this limit.
  limits.rowTextBytes = 1000;
  ASSERT_TRUE(Open(testing::WorkbookParts(book), limits)) << xlsx->LastError();
  using Rows = std::vector<std::vector<std::string>>;
  // A missing shared string costs one cell, and B2 beside it still reads. Too much text costs the
  // whole row, so even column B, which has no cell there, is unreadable and not empty; row 4 reads
  // again.
  EXPECT_EQ(ReadAll(*xlsx, 2), (Rows{{"?", "n:5"}, {"?", "?"}, {"n:4", ""}}));
}

TEST_F(XlsxReaderTest, TheFormatIsToldByTheFirstBytes) {
  // The names often contradict the content, which shows that the extension plays no part. Three
  // bytes of the .xls signature are too few to tell the format.
  struct {
    const char* name;
    std::string bytes;
    SpreadsheetFormat format;
  } cases[] = {
      {"a.xls", std::string("\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1rest", 12), SpreadsheetFormat::kXls},
      {"a.csv", std::string("PK\x03\x04", 4), SpreadsheetFormat::kXlsx},
      {"b.xlsx", "id,title\n", SpreadsheetFormat::kUnknown},
      {"c.xls", std::string("\xD0\xCF\x11", 3), SpreadsheetFormat::kUnknown},
      {"empty.xlsx", "", SpreadsheetFormat::kUnknown},
  };
  for (const auto& c : cases) {
    testing::WriteFileBytes(dir.path() / c.name, c.bytes);
    EXPECT_EQ(DetectSpreadsheetFormat((dir.path() / c.name).string()), c.format) << c.name;
  }
  // A file that cannot be opened is told apart from one that is empty or has an unknown beginning.
  EXPECT_EQ(DetectSpreadsheetFormat((dir.path() / "missing").string()),
            SpreadsheetFormat::kUnreadable);
}

}  // namespace
}  // namespace ravonde
