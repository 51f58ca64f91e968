#include "coupons/xlsx_reader.h"

#include <pugixml.hpp>

#include <algorithm>
#include <charconv>
#include <limits>
#include <map>
#include <utility>

#include "base/ascii.h"
#include "base/utf8.h"

namespace ravonde {
namespace {

constexpr int64_t kNoMoreRows = std::numeric_limits<int64_t>::max();

std::string_view LocalName(const char* name) {
  std::string_view view(name);
  size_t colon = view.rfind(':');
  return colon == std::string_view::npos ? view : view.substr(colon + 1);
}

pugi::xml_node Child(pugi::xml_node node, std::string_view name) {
  for (pugi::xml_node child : node.children()) {
    if (child.type() == pugi::node_element && LocalName(child.name()) == name) return child;
  }
  return {};
}

// An attribute by its local name: the relation id of a sheet is "r:id" whatever the prefix.
pugi::xml_attribute AttributeOf(pugi::xml_node node, std::string_view name) {
  for (pugi::xml_attribute attribute : node.attributes()) {
    if (LocalName(attribute.name()) == name) return attribute;
  }
  return {};
}

// The folder of a part name, with its trailing slash.
std::string FolderOf(const std::string& part) {
  size_t slash = part.rfind('/');
  return slash == std::string::npos ? std::string() : part.substr(0, slash + 1);
}

// A relation's target as a part name: relative to the source's folder unless it starts at
// the package's root; "." and ".." segments resolved.
std::string ResolveTarget(const std::string& folder, std::string_view target) {
  std::string path = !target.empty() && target.front() == '/' ? std::string(target.substr(1))
                                                              : folder + std::string(target);
  std::vector<std::string> segments;
  size_t from = 0;
  while (from <= path.size()) {
    size_t slash = path.find('/', from);
    if (slash == std::string::npos) slash = path.size();
    std::string segment = path.substr(from, slash - from);
    if (segment == "..") {
      if (!segments.empty()) segments.pop_back();
    } else if (!segment.empty() && segment != ".") {
      segments.push_back(std::move(segment));
    }
    from = slash + 1;
  }
  std::string resolved;
  for (const std::string& segment : segments) {
    if (!resolved.empty()) resolved += '/';
    resolved += segment;
  }
  return resolved;
}

// A workbook writes characters XML cannot hold as "_xHHHH_" (and a literal "_x" as "_x005F_x").
void DecodeEscapes(std::string& text) {
  size_t at = text.find("_x");
  if (at == std::string::npos) return;
  std::string out;
  out.reserve(text.size());
  size_t from = 0;
  while (at != std::string::npos) {
    out.append(text, from, at - from);
    int code = 0;
    bool escape = at + 7 <= text.size() && text[at + 6] == '_';
    for (size_t i = at + 2; escape && i < at + 6; ++i) {
      int digit = HexDigit(text[i]);
      escape = digit >= 0;
      code = code * 16 + digit;
    }
    if (escape && (code < 0xD800 || code > 0xDFFF)) {
      AppendUtf8(out, static_cast<uint32_t>(code));
      from = at + 7;
    } else {
      out.append("_x");
      from = at + 2;
    }
    at = text.find("_x", from);
  }
  out.append(text, from, std::string::npos);
  text = std::move(out);
}

// A whole number of at most 18 digits.
bool ParseCount(std::string_view text, int64_t& value) {
  if (text.empty() || text.size() > 18) return false;
  auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  return error == std::errc() && end == text.data() + text.size() && value >= 0;
}

// The column of a cell reference ("AB12" is 27), or -1.
int ColumnOf(std::string_view reference) {
  int column = 0;
  size_t letters = 0;
  while (letters < reference.size() && letters < 4) {
    char c = reference[letters];
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    if (c < 'A' || c > 'Z') break;
    column = column * 26 + (c - 'A' + 1);
    ++letters;
  }
  if (letters == 0 || letters > 3) return -1;
  return column - 1;
}

// The sheet's text "true"/"1" of a boolean attribute.
bool IsTrue(std::string_view value) {
  return value == "1" || value == "true";
}

// The reason a scanner stopped: the part's reading (a limit, damage) or its XML.
std::string ScanErrorOf(const XmlScanner& scanner, const XlsxPackage& package,
                        const std::string& part) {
  if (scanner.SourceFailed() && !package.Error().empty()) return package.Error();
  return "the part " + part + " is damaged: " + scanner.Error();
}

// A part held whole and parsed, after the scanner checked it (its depth, no document type).
bool ParseSmallPart(XlsxPackage& package, const std::string& part, pugi::xml_document& document,
                    std::string& error) {
  const XlsxLimits& limits = package.limits();
  std::string bytes;
  if (!package.ReadPart(part, limits.smallPartBytes, bytes)) {
    error = package.Error();
    return false;
  }
  XmlScanner check(XmlScanner::Whole(bytes), XmlScanner::Limits{limits.xmlDepth, limits.xmlToken});
  XmlScanner::Event event;
  while ((event = check.Next()) != XmlScanner::Event::kDone) {
    if (event == XmlScanner::Event::kError) {
      error = ScanErrorOf(check, package, part);
      return false;
    }
  }
  if (!document.load_buffer(bytes.data(), bytes.size())) {
    error = "the part " + part + " is damaged";
    return false;
  }
  return true;
}

}  // namespace

void TXLSX::Row::Clear() {
  cells.clear();
  unreadable.clear();
  failed = false;
}

TXLSX::TXLSX(XlsxLimits limits) : limits_(limits) {}

TXLSX::~TXLSX() {
  Close();
}

void TXLSX::SetFileName(const std::string& fileName) {
  if (!IsOpen()) fileName_ = fileName;
}

void TXLSX::SetSheetName(const std::string& sheetName) {
  if (!IsOpen()) sheetName_ = sheetName;
}

bool TXLSX::Fail(std::string error) {
  lastError_ = std::move(error);
  return false;
}

std::unique_ptr<XmlScanner> TXLSX::ScanPart(const std::string& part, int64_t cap, bool text) {
  std::shared_ptr<XlsxPackage::Part> reader = package_->OpenPart(part, cap);
  if (!reader) return nullptr;
  XmlScanner::Limits limits{limits_.xmlDepth, limits_.xmlToken, text};
  return std::make_unique<XmlScanner>(
      [reader](char* buffer, size_t n) { return reader->Read(buffer, n); }, limits);
}

std::string TXLSX::ScanError(const XmlScanner& scanner, const std::string& part) const {
  return ScanErrorOf(scanner, *package_, part);
}

bool TXLSX::Open() {
  if (IsOpen()) return false;
  lastError_.clear();
  if (OpenSheet()) return true;
  // What a failed opening made goes, the readers of parts before their archive.
  Close();
  return false;
}

bool TXLSX::OpenSheet() {
  Close();
  package_ = std::make_unique<XlsxPackage>(limits_);
  if (!package_->Open(fileName_)) return Fail(package_->Error());
  std::string sheet, strings, styles;
  if (!FindParts(sheet, strings, styles)) return false;
  if (!styles.empty() && !LoadStyles(styles)) return false;
  if (!strings.empty() && !LoadSharedStrings(strings)) return false;
  if (!CountRows(sheet)) return false;

  std::shared_ptr<XlsxPackage::Part> part = package_->OpenPart(sheet, limits_.sheetBytes);
  if (!part) return Fail(package_->Error());
  sheet_ =
      std::make_unique<XmlScanner>([part](char* buffer, size_t n) { return part->Read(buffer, n); },
                                   XmlScanner::Limits{limits_.xmlDepth, limits_.xmlToken});
  open_ = true;
  sheetEnded_ = false;
  sheetFailed_ = false;
  sheetDataOpen_ = false;
  aheadRow_ = 0;
  ahead_.Clear();
  row_ = 2;
  if (!Eof()) LoadCurrent();
  return true;
}

void TXLSX::Close() {
  open_ = false;
  sheet_.reset();
  package_.reset();
  strings_.clear();
  stringEnds_.clear();
  styleDates_.clear();
  date1904_ = false;
  lastRow_ = 0;
  row_ = 0;
  aheadRow_ = 0;
  current_.Clear();
  ahead_.Clear();
}

bool TXLSX::FindParts(std::string& sheet, std::string& strings, std::string& styles) {
  auto load = [this](const std::string& part, pugi::xml_document& document) {
    std::string error;
    return ParseSmallPart(*package_, part, document, error) || Fail(error);
  };

  std::string workbook = "xl/workbook.xml";
  if (package_->Has("_rels/.rels")) {
    pugi::xml_document rels;
    if (!load("_rels/.rels", rels)) return false;
    for (pugi::xml_node relation : Child(rels, "Relationships").children()) {
      if (std::string_view(AttributeOf(relation, "Type").value()).ends_with("/officeDocument")) {
        workbook = ResolveTarget("", AttributeOf(relation, "Target").value());
        break;
      }
    }
  }
  if (!package_->Has(workbook)) return Fail("the archive holds no workbook");
  pugi::xml_document book;
  if (!load(workbook, book)) return false;
  pugi::xml_node root = Child(book, "workbook");
  date1904_ = IsTrue(AttributeOf(Child(root, "workbookPr"), "date1904").value());
  std::string sheetId;
  for (pugi::xml_node entry : Child(root, "sheets").children()) {
    if (LocalName(entry.name()) == "sheet" &&
        SameIgnoringAsciiCase(AttributeOf(entry, "name").value(), sheetName_)) {
      sheetId = AttributeOf(entry, "id").value();
      break;
    }
  }
  const std::string folder = FolderOf(workbook);
  const std::string relsPart = folder + "_rels/" + workbook.substr(folder.size()) + ".rels";
  pugi::xml_document rels;
  if (!sheetId.empty() && package_->Has(relsPart) && !load(relsPart, rels)) return false;
  for (pugi::xml_node relation : Child(rels, "Relationships").children()) {
    if (SameIgnoringAsciiCase(AttributeOf(relation, "TargetMode").value(), "External")) continue;
    std::string_view type = AttributeOf(relation, "Type").value();
    std::string target = ResolveTarget(folder, AttributeOf(relation, "Target").value());
    if (AttributeOf(relation, "Id").value() == sheetId) {
      sheet = target;
    } else if (type.ends_with("/sharedStrings")) {
      strings = target;
    } else if (type.ends_with("/styles")) {
      styles = target;
    }
  }
  if (sheet.empty() || !package_->Has(sheet)) {
    return Fail("the workbook has no readable sheet \"" + sheetName_ + "\"");
  }
  // A relation to a part the archive lacks is read as no part: its cells cannot be read.
  if (!strings.empty() && !package_->Has(strings)) strings.clear();
  if (!styles.empty() && !package_->Has(styles)) styles.clear();
  return true;
}

bool TXLSX::LoadStyles(const std::string& part) {
  pugi::xml_document document;
  std::string error;
  if (!ParseSmallPart(*package_, part, document, error)) return Fail(error);
  pugi::xml_node root = Child(document, "styleSheet");
  std::map<int, XlsxDateKind> custom;
  for (pugi::xml_node format : Child(root, "numFmts").children()) {
    if (LocalName(format.name()) != "numFmt") continue;
    custom[AttributeOf(format, "numFmtId").as_int(-1)] =
        FormatCodeDateKind(AttributeOf(format, "formatCode").value());
  }
  for (pugi::xml_node xf : Child(root, "cellXfs").children()) {
    if (LocalName(xf.name()) != "xf") continue;
    const int id = AttributeOf(xf, "numFmtId").as_int(0);
    auto found = custom.find(id);
    styleDates_.push_back(found != custom.end() ? found->second : BuiltInDateKind(id));
  }
  return true;
}

bool TXLSX::LoadSharedStrings(const std::string& part) {
  std::unique_ptr<XmlScanner> scanner = ScanPart(part, limits_.sharedStringsBytes);
  if (!scanner) return Fail(package_->Error());
  // <sst><si><t>text</t></si><si><r><t>rich</t><t>text</t></r><rPh><t>reading</t></rPh></si>
  std::string text;
  size_t inString = 0, inText = 0, inPhonetic = 0;
  while (true) {
    XmlScanner::Event event = scanner->Next();
    if (event == XmlScanner::Event::kDone) return true;
    if (event == XmlScanner::Event::kError) return Fail(ScanError(*scanner, part));
    const size_t depth = scanner->Depth();
    if (event == XmlScanner::Event::kStart) {
      const std::string_view name = scanner->Name();
      if (depth == 2 && name == "si") {
        inString = depth;
        text.clear();
      } else if (inString != 0 && name == "rPh" && inPhonetic == 0) {
        inPhonetic = depth;
      } else if (inString != 0 && name == "t" && inText == 0) {
        inText = depth;
      }
    } else if (event == XmlScanner::Event::kText) {
      if (inText != 0 && inPhonetic == 0) {
        if (text.size() + scanner->Text().size() > limits_.xmlToken) {
          return Fail("a shared string of " + part + " is too long");
        }
        text += scanner->Text();
      }
    } else if (event == XmlScanner::Event::kEnd) {
      // An end event's depth is that of the element's parent.
      if (depth + 1 == inText) inText = 0;
      if (depth + 1 == inPhonetic) inPhonetic = 0;
      if (depth + 1 == inString) {
        inString = 0;
        DecodeEscapes(text);
        if (static_cast<int64_t>(stringEnds_.size()) >= limits_.sharedStrings) {
          return Fail("the workbook has more than " + std::to_string(limits_.sharedStrings) +
                      " shared strings");
        }
        if (static_cast<int64_t>(strings_.size() + text.size()) > limits_.sharedStringTextBytes) {
          return Fail("the workbook's shared strings hold more than " +
                      std::to_string(limits_.sharedStringTextBytes >> 20) + " MiB of text");
        }
        strings_ += text;
        stringEnds_.push_back(static_cast<uint32_t>(strings_.size()));
      }
    }
  }
}

bool TXLSX::CountRows(const std::string& part) {
  std::unique_ptr<XmlScanner> scanner = ScanPart(part, limits_.sheetBytes, false);
  if (!scanner) return Fail(package_->Error());
  // <worksheet><sheetData><row r="1"><c r="A1">...</c></row>...</sheetData></worksheet>
  size_t dataDepth = 0;
  int64_t last = 0;
  std::string number;
  lastRow_ = 0;
  while (true) {
    XmlScanner::Event event = scanner->Next();
    if (event == XmlScanner::Event::kDone) break;
    if (event == XmlScanner::Event::kError) return Fail(ScanError(*scanner, part));
    if (event == XmlScanner::Event::kStart) {
      if (dataDepth == 0 && scanner->Depth() == 2 && scanner->Name() == "sheetData") {
        dataDepth = 2;
      } else if (dataDepth != 0 && scanner->Depth() == dataDepth + 1 && scanner->Name() == "row") {
        int64_t row = last + 1;
        if (scanner->Attribute("r", number) && !ParseCount(number, row)) {
          return Fail("the sheet has a row of a malformed number");
        }
        if (row <= last) return Fail("the sheet's rows are out of order");
        if (row > limits_.rows) return Fail("the sheet has too many rows");
        last = row;
      }
    } else if (event == XmlScanner::Event::kEnd && dataDepth != 0 &&
               scanner->Depth() + 1 == dataDepth) {
      dataDepth = 0;
    }
  }
  lastRow_ = last;
  return true;
}

int64_t TXLSX::RecordCount() const {
  return IsOpen() && lastRow_ > 1 ? lastRow_ - 1 : 0;
}

bool TXLSX::Eof() const {
  return !IsOpen() || row_ > lastRow_;
}

void TXLSX::Next() {
  if (Eof()) return;
  // A sheet that cannot be read further ends at the row it failed in.
  if (sheetFailed_) {
    row_ = lastRow_ + 1;
    return;
  }
  ++row_;
  if (!Eof()) LoadCurrent();
}

bool TXLSX::FieldValue(int column, XlsCell& cell) const {
  cell = XlsCell{};
  if (Eof() || column < 0 || current_.failed) return false;
  if (static_cast<size_t>(column) >= current_.cells.size()) return true;
  if (current_.unreadable[column] != 0) return false;
  cell = current_.cells[column];
  return true;
}

void TXLSX::LoadCurrent() {
  current_.Clear();
  while (!sheetFailed_ && aheadRow_ < row_) {
    if (!ReadRow()) sheetFailed_ = true;
  }
  if (sheetFailed_) {
    current_.failed = true;
  } else if (aheadRow_ == row_) {
    std::swap(current_, ahead_);
    ahead_.Clear();
  }
}

bool TXLSX::ReadRow() {
  // Rows were counted and checked at Open; the second reading only collects cells.
  std::string number;
  while (true) {
    XmlScanner::Event event = sheet_->Next();
    if (event == XmlScanner::Event::kError) return false;
    if (event == XmlScanner::Event::kDone) {
      sheetEnded_ = true;
      aheadRow_ = kNoMoreRows;
      return true;
    }
    // <worksheet><sheetData><row>: the rows are the sheet data's children.
    if (event == XmlScanner::Event::kStart && sheet_->Depth() == 2) {
      sheetDataOpen_ = sheet_->Name() == "sheetData";
    } else if (event == XmlScanner::Event::kEnd && sheet_->Depth() == 1) {
      sheetDataOpen_ = false;
    }
    if (event != XmlScanner::Event::kStart || !sheetDataOpen_ || sheet_->Depth() != 3 ||
        sheet_->Name() != "row") {
      continue;
    }
    int64_t row = aheadRow_ + 1;
    if (sheet_->Attribute("r", number) && !ParseCount(number, row)) return false;
    if (row <= aheadRow_) return false;
    aheadRow_ = row;
    ahead_.Clear();
    int column = -1;
    size_t textBytes = 0;
    while (true) {
      event = sheet_->Next();
      if (event == XmlScanner::Event::kError || event == XmlScanner::Event::kDone) return false;
      if (event == XmlScanner::Event::kEnd && sheet_->Depth() == 2) return true;  // </row>
      if (event == XmlScanner::Event::kStart && sheet_->Depth() == 4 && sheet_->Name() == "c") {
        ReadCell(ahead_, column, textBytes);
        if (!sheet_->Error().empty()) return false;
      }
    }
  }
}

void TXLSX::ReadCell(Row& row, int& column, size_t& textBytes) {
  std::string reference, type, style;
  column = sheet_->Attribute("r", reference) ? ColumnOf(reference) : column + 1;
  sheet_->Attribute("t", type);
  int64_t styleIndex = 0;
  if (sheet_->Attribute("s", style)) ParseCount(style, styleIndex);
  // <c r="A2" t="s" s="1"><f>formula</f><v>value</v></c>, <c t="inlineStr"><is><t>text</t></is>
  std::string value, inlineText;
  bool hasValue = false;
  size_t inValue = 0, inText = 0, inPhonetic = 0;
  while (true) {
    XmlScanner::Event event = sheet_->Next();
    if (event == XmlScanner::Event::kError || event == XmlScanner::Event::kDone) return;
    const size_t depth = sheet_->Depth();
    if (event == XmlScanner::Event::kEnd) {
      if (depth == 3) break;  // </c>
      if (depth + 1 == inValue) inValue = 0;
      if (depth + 1 == inText) inText = 0;
      if (depth + 1 == inPhonetic) inPhonetic = 0;
    } else if (event == XmlScanner::Event::kStart) {
      const std::string_view name = sheet_->Name();
      if (depth == 5 && name == "v") {
        inValue = depth;
        hasValue = true;
      } else if (name == "rPh" && inPhonetic == 0) {
        inPhonetic = depth;
      } else if (name == "t" && inText == 0 && depth >= 6) {
        inText = depth;
        hasValue = true;
      }
    } else if (event == XmlScanner::Event::kText) {
      if (inValue != 0) value += sheet_->Text();
      if (inText != 0 && inPhonetic == 0) inlineText += sheet_->Text();
      textBytes += sheet_->Text().size();
    }
  }
  if (column < 0 || column >= limits_.columns || textBytes > limits_.rowTextBytes) {
    row.failed = true;
    return;
  }
  if (!hasValue) return;  // an empty cell, maybe with a style
  if (static_cast<size_t>(column) >= row.cells.size()) {
    row.cells.resize(column + 1);
    row.unreadable.resize(column + 1, 0);
  }
  XlsCell& cell = row.cells[column];
  cell = XlsCell{};
  row.unreadable[column] = 0;
  const XlsxDateKind dateKind = styleIndex < static_cast<int64_t>(styleDates_.size())
                                    ? styleDates_[styleIndex]
                                    : XlsxDateKind::kNone;
  if (type == "s") {
    int64_t index = 0;
    if (!ParseCount(value, index) || index >= static_cast<int64_t>(stringEnds_.size())) {
      row.unreadable[column] = 1;  // no such shared string
      return;
    }
    const uint32_t start = index == 0 ? 0 : stringEnds_[index - 1];
    cell.kind = XlsCell::Kind::kText;
    cell.text.assign(strings_, start, stringEnds_[index] - start);
  } else if (type == "inlineStr") {
    DecodeEscapes(inlineText);
    cell.kind = XlsCell::Kind::kText;
    cell.text = std::move(inlineText);
  } else if (type == "str") {
    DecodeEscapes(value);
    cell.kind = XlsCell::Kind::kText;
    cell.text = std::move(value);
  } else if (type == "b") {
    cell.kind = XlsCell::Kind::kNumber;
    cell.number = value == "1" || value == "true" ? 1 : 0;
  } else if (type == "e") {
    // An error value (#N/A, #DIV/0!) reads as an empty cell, as in the .xls reader.
  } else if (type == "d") {
    // An ISO 8601 date: "2024-05-01" or "2024-05-01T10:30:00".
    cell.kind = XlsCell::Kind::kText;
    const bool hasTime = value.size() >= 19 && value[10] == 'T';
    const std::string date = value.substr(0, 10), time = hasTime ? value.substr(11, 8) : "";
    if (dateKind == XlsxDateKind::kTime && hasTime) {
      cell.text = time;
    } else if (dateKind == XlsxDateKind::kDate || !hasTime) {
      cell.text = date;
    } else {
      cell.text = date + " " + time;
    }
  } else {
    const char* begin = value.data();
    double number = 0;
    auto [end, error] = std::from_chars(begin, begin + value.size(), number);
    if (error != std::errc() || end != begin + value.size()) {
      // Not a number after all: kept as the text it is.
      cell.kind = XlsCell::Kind::kText;
      cell.text = std::move(value);
    } else if (std::optional<std::string> date = SerialDateText(number, date1904_, dateKind)) {
      cell.kind = XlsCell::Kind::kText;
      cell.text = std::move(*date);
    } else {
      cell.kind = XlsCell::Kind::kNumber;
      cell.number = number;
    }
  }
}

}  // namespace ravonde
