/*
 * Builds small .xlsx workbooks in memory, down to the bytes of the ZIP archive, so that tests
 * control each part and can make packages no spreadsheet program would write. WorkbookParts turns
 * a description into XML parts by name, ZipOf deflates each part into an Entry, and Archive lays
 * the entries out with their directory; WriteXlsx stores the result. WriteZipBomb goes the same
 * way, except that it puts its one huge sheet together from repeated compressed blocks, without
 * ever holding the unpacked text.
 */
#include "xlsx_fixtures.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <vector>

#include "support/temp_dir.h"

namespace ravonde::testing {
namespace {

constexpr const char* kMain = "http://schemas.openxmlformats.org/spreadsheetml/2006/main";
constexpr const char* kRelations =
    "http://schemas.openxmlformats.org/officeDocument/2006/relationships";

// Appends the low `bytes` bytes of `value`, least significant first: 0x04034b50 in four bytes
// becomes 50 4b 03 04, the "PK" mark of a ZIP header. Higher bytes are dropped without notice, so
// a value has to fit its field.
void PutLe(std::string& out, uint64_t value, int bytes) {
  for (int i = 0; i < bytes; ++i) out.push_back(static_cast<char>((value >> (8 * i)) & 0xff));
}

// `crc` and `size` describe the unpacked content; the packed size is taken from `deflated` when
// the archive is written.
struct Entry {
  std::string name;
  std::string deflated;
  uint32_t crc = 0;
  uint64_t size = 0;
};

// Raw deflate of `input`, ended with `flush` (Z_FINISH, or Z_FULL_FLUSH to leave the stream open
// at a byte boundary from which the next piece starts afresh).
std::string Deflate(z_stream& stream, const std::string& input, int flush) {
  // The stream belongs to the caller and is neither opened nor closed here, so several calls can
  // add pieces to one deflate stream.
  std::string out;
  stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(input.data()));
  stream.avail_in = static_cast<uInt>(input.size());
  char piece[65536];
  // A completely filled buffer means zlib may hold more output, so the loop goes on until a call
  // leaves room in it.
  do {
    stream.next_out = reinterpret_cast<Bytef*>(piece);
    stream.avail_out = sizeof piece;
    deflate(&stream, flush);
    out.append(piece, sizeof piece - stream.avail_out);
  } while (stream.avail_out == 0);
  return out;
}

Entry DeflatedEntry(const std::string& name, const std::string& content) {
  z_stream stream{};
  // Negative window bits give raw deflate without the zlib header and checksum, which is the form
  // a ZIP entry holds.
  deflateInit2(&stream, Z_BEST_COMPRESSION, Z_DEFLATED, -15, 8, Z_DEFAULT_STRATEGY);
  Entry entry{name, Deflate(stream, content, Z_FINISH), 0, content.size()};
  deflateEnd(&stream);
  entry.crc = static_cast<uint32_t>(
      crc32(0, reinterpret_cast<const Bytef*>(content.data()), static_cast<uInt>(content.size())));
  return entry;
}

// Writes a local header and the data for each entry while gathering the central directory on the
// side, then appends the directory and the end record. Both headers of an entry must carry the
// same checksum, sizes and name.
std::string Archive(const std::vector<Entry>& entries) {
  std::string out, directory;
  for (const Entry& e : entries) {
    // Taken before the local header is written, because the directory has to point at the start of
    // that header.
    const uint64_t offset = out.size();
    PutLe(out, 0x04034b50, 4);
    PutLe(out, 20, 2);  // version needed
    PutLe(out, 0, 2);   // flags
    PutLe(out, 8, 2);   // deflate
    PutLe(out, 0, 4);   // time and date
    PutLe(out, e.crc, 4);
    PutLe(out, e.deflated.size(), 4);
    PutLe(out, e.size, 4);
    PutLe(out, e.name.size(), 2);
    PutLe(out, 0, 2);
    out += e.name + e.deflated;

    PutLe(directory, 0x02014b50, 4);
    PutLe(directory, 20, 2);
    PutLe(directory, 20, 2);
    PutLe(directory, 0, 2);
    PutLe(directory, 8, 2);
    PutLe(directory, 0, 4);
    PutLe(directory, e.crc, 4);
    PutLe(directory, e.deflated.size(), 4);
    PutLe(directory, e.size, 4);
    PutLe(directory, e.name.size(), 2);
    PutLe(directory, 0, 2);  // extra
    PutLe(directory, 0, 2);  // comment
    PutLe(directory, 0, 2);  // disk
    PutLe(directory, 0, 2);  // internal attributes
    PutLe(directory, 0, 4);  // external attributes
    PutLe(directory, offset, 4);
    directory += e.name;
  }
  // Has to be read before the directory is appended; afterwards the size would point past it.
  const uint64_t directoryOffset = out.size();
  out += directory;
  PutLe(out, 0x06054b50, 4);
  PutLe(out, 0, 4);  // disks
  // The count appears twice, for this disk and for the whole archive, which are the same here.
  PutLe(out, entries.size(), 2);
  PutLe(out, entries.size(), 2);
  PutLe(out, directory.size(), 4);
  PutLe(out, directoryOffset, 4);
  PutLe(out, 0, 2);
  return out;
}

}  // namespace

// The strings of `book` go into the XML as they are, so a caller escapes them himself and can also
// put in broken markup on purpose.
XlsxParts WorkbookParts(const WorkbookContent& book) {
  XlsxParts parts;
  parts["[Content_Types].xml"] =
      "<?xml version=\"1.0\" encoding=\"UTF-8\"?><Types "
      "xmlns=\"http://schemas.openxmlformats.org/package/2006/content-types\"><Default "
      "Extension=\"xml\" ContentType=\"application/xml\"/></Types>";
  parts["_rels/.rels"] = std::string("<?xml version=\"1.0\"?><Relationships xmlns=\"") +
                         "http://schemas.openxmlformats.org/package/2006/relationships" +
                         "\"><Relationship Id=\"rId1\" Type=\"" + kRelations +
                         "/officeDocument\" Target=\"xl/workbook.xml\"/></Relationships>";
  // The wanted sheet is listed second and its relationship id is rId1, while "Other" comes first
  // with rId2. A reader that goes by position instead of following name, id and target gets the
  // wrong sheet.
  parts["xl/workbook.xml"] =
      std::string("<?xml version=\"1.0\"?><workbook xmlns=\"") + kMain + "\" xmlns:r=\"" +
      kRelations + "\"><workbookPr" + (book.date1904 ? " date1904=\"1\"" : "") +
      "/><sheets><sheet name=\"Other\" sheetId=\"1\" r:id=\"rId2\"/><sheet name=\"" + book.sheet +
      "\" sheetId=\"2\" r:id=\"rId1\"/></sheets></workbook>";
  // The two targets use both permitted forms: one relative to the xl folder, the other absolute
  // from the root of the package.
  std::string rels = std::string("<?xml version=\"1.0\"?><Relationships xmlns=\"") +
                     "http://schemas.openxmlformats.org/package/2006/relationships\">" +
                     "<Relationship Id=\"rId1\" Type=\"" + kRelations +
                     "/worksheet\" Target=\"worksheets/data.xml\"/>" +
                     "<Relationship Id=\"rId2\" Type=\"" + kRelations +
                     "/worksheet\" Target=\"/xl/worksheets/other.xml\"/>";
  if (book.withSharedStrings) {
    rels += std::string("<Relationship Id=\"rId3\" Type=\"") + kRelations +
            "/sharedStrings\" Target=\"sharedStrings.xml\"/>";
    parts["xl/sharedStrings.xml"] = std::string("<?xml version=\"1.0\"?><sst xmlns=\"") + kMain +
                                    "\">" + book.sharedStrings + "</sst>";
  }
  if (!book.cellXfs.empty() || !book.numFmts.empty()) {
    rels += std::string("<Relationship Id=\"rId4\" Type=\"") + kRelations +
            "/styles\" Target=\"styles.xml\"/>";
    parts["xl/styles.xml"] = std::string("<?xml version=\"1.0\"?><styleSheet xmlns=\"") + kMain +
                             "\"><numFmts>" + book.numFmts + "</numFmts><cellXfs>" + book.cellXfs +
                             "</cellXfs></styleSheet>";
  }
  // The closing tag is added only here, since the optional shared strings and styles append their
  // relationships first.
  parts["xl/_rels/workbook.xml.rels"] = rels + "</Relationships>";
  parts["xl/worksheets/data.xml"] = std::string("<?xml version=\"1.0\"?><worksheet xmlns=\"") +
                                    kMain + "\"><sheetData>" + book.rows +
                                    "</sheetData></worksheet>";
  // The 7 in this sheet would show up in a test's rows if the wrong sheet were read.
  parts["xl/worksheets/other.xml"] = std::string("<worksheet xmlns=\"") + kMain +
                                     "\"><sheetData><row r=\"1\"><c><v>7</v></c></row>"
                                     "</sheetData></worksheet>";
  return parts;
}

std::string ZipOf(const XlsxParts& parts) {
  std::vector<Entry> entries;
  for (const auto& [name, content] : parts) entries.push_back(DeflatedEntry(name, content));
  return Archive(entries);
}

void WriteXlsx(const std::filesystem::path& file, const XlsxParts& parts) {
  WriteFileBytes(file, ZipOf(parts));
}

void WriteZipBomb(const std::filesystem::path& file, uint64_t inflatedBytes) {
  WorkbookContent book;
  book.rows = "<row r=\"1\"><c t=\"inlineStr\"><is><t>id</t></is></c></row>";
  XlsxParts parts = WorkbookParts(book);
  const std::string head =
      std::string("<worksheet xmlns=\"") + kMain + "\"><sheetData>" + book.rows;
  // One comment of 256 KiB, repeated: each copy deflates alike after a full flush.
  const std::string filler = "<!--" + std::string((256 << 10) - 7, ' ') + "-->";
  // Rounded up so that the sheet reaches at least `inflatedBytes`, which must not be smaller than
  // the head. For 1 MiB the division gives 3, and 4 copies of 256 KiB plus head and tail pass it.
  const uint64_t copies = (inflatedBytes - head.size()) / filler.size() + 1;
  z_stream stream{};
  deflateInit2(&stream, Z_BEST_COMPRESSION, Z_DEFLATED, -15, 8, Z_DEFAULT_STRATEGY);
  // The full flush ends the head on a byte boundary and forgets its history, so the block that
  // follows does not refer back to it.
  Entry sheet{"xl/worksheets/data.xml", Deflate(stream, head, Z_FULL_FLUSH), 0, head.size()};
  // Deflated once and then appended `copies` times. That is valid because the block neither
  // depends on what came before nor leaves bits over.
  const std::string block = Deflate(stream, filler, Z_FULL_FLUSH);
  uLong crc = crc32(0, reinterpret_cast<const Bytef*>(head.data()), static_cast<uInt>(head.size()));
  const uLong fillerCrc =
      crc32(0, reinterpret_cast<const Bytef*>(filler.data()), static_cast<uInt>(filler.size()));
  for (uint64_t i = 0; i < copies; ++i) {
    sheet.deflated += block;
    // Derives the checksum of the joined text from the two checksums and the length of the second
    // part, so the repeated text is never run through.
    crc = crc32_combine(crc, fillerCrc, static_cast<z_off_t>(filler.size()));
  }
  const std::string tail = "</sheetData></worksheet>";
  sheet.deflated += Deflate(stream, tail, Z_FINISH);
  deflateEnd(&stream);
  crc = crc32_combine(
      crc, crc32(0, reinterpret_cast<const Bytef*>(tail.data()), static_cast<uInt>(tail.size())),
      static_cast<z_off_t>(tail.size()));
  sheet.crc = static_cast<uint32_t>(crc);
  sheet.size = head.size() + copies * filler.size() + tail.size();
  // Returns before anything is written, so a size that does not fit leaves no file behind.
  ASSERT_LT(sheet.size, uint64_t{1} << 32) << "the archive has no 64-bit sizes";

  std::vector<Entry> entries;
  for (const auto& [name, content] : parts) {
    // Leaves out the ordinary data sheet made by WorkbookParts; the huge one takes its name and is
    // added last.
    if (name != sheet.name) entries.push_back(DeflatedEntry(name, content));
  }
  entries.push_back(std::move(sheet));
  WriteFileBytes(file, Archive(entries));
}

}  // namespace ravonde::testing
