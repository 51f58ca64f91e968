#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace ravonde {

// An INI file with the semantics of the platform's private-profile functions: sections and keys
// are found without regard to letter case, names and values are trimmed, one pair of enclosing
// quotes is stripped on read, the first of duplicate keys wins, a new key goes at the end of its
// section and a new section at the end of the file. Every other line (other sections, unknown
// keys, comments) is kept as it was. Text is in the ANSI code page; lines are written with CR LF.
class IniFile {
 public:
  IniFile() = default;
  static IniFile Parse(std::string_view content);
  // A missing or unreadable file gives an empty one.
  static IniFile Load(const std::string& path);
  // The whole file; written with WriteFileReplacing (platform/replace_file.h), never in place.
  std::string Serialize() const;

  std::optional<std::string> Read(std::string_view section, std::string_view key) const;
  std::string ReadString(std::string_view section, std::string_view key,
                         std::string_view fallback) const;
  // A missing key, or a value that is not a whole number ("12", "-3", "$1F", "0x1F"), gives
  // the fallback.
  int ReadInteger(std::string_view section, std::string_view key, int fallback) const;
  bool ReadBool(std::string_view section, std::string_view key, bool fallback) const;

  void Write(std::string_view section, std::string_view key, std::string_view value);
  void WriteInteger(std::string_view section, std::string_view key, int value);
  void WriteBool(std::string_view section, std::string_view key, bool value);

 private:
  struct Location {
    size_t sectionLine;  // index of the section's header line
    size_t end;          // one past its last line
  };
  std::optional<Location> FindSection(std::string_view section) const;
  std::optional<size_t> FindKey(const Location& where, std::string_view key) const;

  std::vector<std::string> lines_;
};

}  // namespace ravonde
