/*
 * Holds an INI file as a list of lines and answers each read or write by scanning that list. Parse
 * and Load fill the list and Serialize joins it again, which is how lines that no call touches
 * survive. Read and Write both go through FindSection and then FindKey, which return line indexes;
 * inserting a line makes earlier indexes stale. Write changes memory only, so the caller has to
 * store the text of Serialize.
 */
#include "base/ini_file.h"
#include "base/file_path.h"
#include "base/text_helpers.h"

#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <sstream>

namespace ravonde {
namespace {

// Folds A to Z only, so the result does not depend on the locale.
bool EqualsIgnoreCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    char x = a[i], y = b[i];
    if (x >= 'A' && x <= 'Z') x = static_cast<char>(x - 'A' + 'a');
    if (y >= 'A' && y <= 'Z') y = static_cast<char>(y - 'A' + 'a');
    if (x != y) return false;
  }
  return true;
}

// The section name of a header line "[name]", or nothing for other lines.
std::optional<std::string_view> SectionName(std::string_view line) {
  line = Trim(line);
  if (line.empty() || line.front() != '[') return std::nullopt;
  // A missing bracket is forgiven: "[Main" and "[Main] text" both give "Main".
  size_t close = line.find(']');
  if (close == std::string_view::npos) close = line.size();
  return Trim(line.substr(1, close - 1));
}

// Key and raw value of a "key=value" line; comments and other lines give nothing.
bool SplitKeyLine(std::string_view line, std::string_view& key, std::string_view& value) {
  std::string_view trimmed = Trim(line);
  if (trimmed.empty() || trimmed.front() == ';') return false;
  // The first equals sign splits the line, so "a=b=c" has the key "a" and the value "b=c".
  size_t eq = trimmed.find('=');
  if (eq == std::string_view::npos) return false;
  key = Trim(trimmed.substr(0, eq));
  value = Trim(trimmed.substr(eq + 1));
  return true;
}

// Reads an optional sign, then decimal digits, or hexadecimal ones after "$" or "0x". A single
// foreign character refuses the whole text.
std::optional<int> ParseInteger(std::string_view text) {
  text = Trim(text);
  bool negative = false;
  if (!text.empty() && (text[0] == '-' || text[0] == '+')) {
    negative = text[0] == '-';
    text.remove_prefix(1);
  }
  int base = 10;
  if (!text.empty() && text[0] == '$') {
    base = 16;
    text.remove_prefix(1);
  } else if (text.size() > 1 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X')) {
    base = 16;
    text.remove_prefix(2);
  }
  if (text.empty()) return std::nullopt;
  long long value = 0;
  for (char c : text) {
    int digit;
    if (c >= '0' && c <= '9')
      digit = c - '0';
    else if (base == 16 && c >= 'a' && c <= 'f')
      digit = c - 'a' + 10;
    else if (base == 16 && c >= 'A' && c <= 'F')
      digit = c - 'A' + 10;
    else
      return std::nullopt;
    value = value * base + digit;
    // Checked after each digit, so the 64-bit value cannot overflow however long the text is.
    if (value > 0xFFFFFFFFLL) return std::nullopt;
  }
  if (negative) value = -value;
  // Decimal numbers must fit a signed 32-bit integer, while hexadecimal ones may use all 32 bits:
  // "$FFFFFFFF" gives -1, but "4294967295" gives no value. The sign is applied first so that
  // "-2147483648" passes.
  if (base == 10 && (value > 2147483647LL || value < -2147483648LL)) return std::nullopt;
  return static_cast<int>(static_cast<int32_t>(static_cast<uint32_t>(value)));
}

}  // namespace

IniFile IniFile::Parse(std::string_view content) {
  IniFile file;
  size_t start = 0;
  while (start < content.size()) {
    size_t end = content.find('\n', start);
    if (end == std::string_view::npos) end = content.size();
    std::string_view line = content.substr(start, end - start);
    // Lines are kept without their ending, whether LF or CR LF, because Serialize adds CR LF to
    // each. A line break at the very end of the content adds no empty line.
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    file.lines_.emplace_back(line);
    start = end + 1;
  }
  return file;
}

IniFile IniFile::Load(const std::string& path) {
  std::ifstream in(FilePath(path), std::ios::binary);
  if (!in) return {};
  std::ostringstream content;
  content << in.rdbuf();
  return Parse(content.str());
}

std::string IniFile::Serialize() const {
  std::string out;
  for (const std::string& line : lines_) {
    out += line;
    out += "\r\n";
  }
  return out;
}

// Returns the first section of that name; a later one with the same name is not searched. For the
// lines "[A]", "x=1", "[B]", section A is {0, 2}: its header and the index of the next header.
std::optional<IniFile::Location> IniFile::FindSection(std::string_view section) const {
  for (size_t i = 0; i < lines_.size(); ++i) {
    auto name = SectionName(lines_[i]);
    if (!name || !EqualsIgnoreCase(*name, Trim(section))) continue;
    size_t end = i + 1;
    while (end < lines_.size() && !SectionName(lines_[end])) ++end;
    return Location{i, end};
  }
  return std::nullopt;
}

std::optional<size_t> IniFile::FindKey(const Location& where, std::string_view key) const {
  for (size_t i = where.sectionLine + 1; i < where.end; ++i) {
    std::string_view name, value;
    if (SplitKeyLine(lines_[i], name, value) && EqualsIgnoreCase(name, Trim(key))) return i;
  }
  return std::nullopt;
}

std::optional<std::string> IniFile::Read(std::string_view section, std::string_view key) const {
  auto where = FindSection(section);
  if (!where) return std::nullopt;
  auto line = FindKey(*where, key);
  if (!line) return std::nullopt;
  std::string_view name, value;
  SplitKeyLine(lines_[*line], name, value);
  // The size test keeps a lone quote from counting as its own partner. Quotes that differ, as in
  // "abc', stay in the value.
  if (value.size() >= 2 && (value.front() == '"' || value.front() == '\'') &&
      value.back() == value.front()) {
    value = value.substr(1, value.size() - 2);
  }
  return std::string(value);
}

std::string IniFile::ReadString(std::string_view section, std::string_view key,
                                std::string_view fallback) const {
  auto value = Read(section, key);
  return value ? *value : std::string(fallback);
}

int IniFile::ReadInteger(std::string_view section, std::string_view key, int fallback) const {
  auto value = Read(section, key);
  if (!value) return fallback;
  return ParseInteger(*value).value_or(fallback);
}

// Goes through ReadInteger, so a number other than 0 is true, and a word such as "true" gives the
// fallback.
bool IniFile::ReadBool(std::string_view section, std::string_view key, bool fallback) const {
  return ReadInteger(section, key, fallback ? 1 : 0) != 0;
}

// Replaces the key's line, adds a line to the section, or adds both section and key at the end.
// The value is stored as given, without quotes added.
void IniFile::Write(std::string_view section, std::string_view key, std::string_view value) {
  std::string line = std::string(Trim(key)) + "=" + std::string(value);
  auto where = FindSection(section);
  if (!where) {
    lines_.push_back("[" + std::string(Trim(section)) + "]");
    lines_.push_back(line);
    return;
  }
  if (auto existing = FindKey(*where, key)) {
    // The whole line is replaced, so the key takes the caller's spelling and the old spacing goes.
    lines_[*existing] = line;
    return;
  }
  // After the section's last non-blank line, so blank separators stay between sections.
  size_t insert = where->end;
  while (insert > where->sectionLine + 1 && Trim(lines_[insert - 1]).empty()) --insert;
  // With "[A]", "x=1", a blank line and "[B]", the end is 3 and steps back to 2, so the new key
  // lands before the blank line.
  lines_.insert(lines_.begin() + static_cast<std::ptrdiff_t>(insert), line);
}

void IniFile::WriteInteger(std::string_view section, std::string_view key, int value) {
  Write(section, key, std::to_string(value));
}

void IniFile::WriteBool(std::string_view section, std::string_view key, bool value) {
  Write(section, key, value ? "1" : "0");
}

}  // namespace ravonde
