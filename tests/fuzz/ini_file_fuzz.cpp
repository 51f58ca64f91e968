// Arbitrary bytes as a settings file: reading any key must not crash, what is written reads
// back, and a file written out parses to the same values.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "base/ini_file.h"

namespace {

// A section and a key taken from the input's first line ("section/key"), so that the names
// the fuzzer finds in the file are the ones looked up.
void NamesOf(std::string_view text, std::string& section, std::string& key) {
  std::string_view line = text.substr(0, text.find('\n'));
  size_t slash = line.find('/');
  section = std::string(line.substr(0, slash));
  key = slash == std::string_view::npos ? "key" : std::string(line.substr(slash + 1));
}

bool HasLineBreakOrEdgeBlank(std::string_view name) {
  if (name.find_first_of("\r\n") != std::string_view::npos) return true;
  return !name.empty() && (static_cast<unsigned char>(name.front()) <= ' ' ||
                           static_cast<unsigned char>(name.back()) <= ' ');
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string_view text(reinterpret_cast<const char*>(data), size);
  std::string section, key;
  NamesOf(text, section, key);

  ravonde::IniFile file = ravonde::IniFile::Parse(text);
  auto value = file.Read(section, key);
  file.ReadInteger(section, key, 7);
  file.ReadBool(section, key, true);

  // Lines end in CR LF once written: the same file read again holds the same values.
  ravonde::IniFile again = ravonde::IniFile::Parse(file.Serialize());
  if (again.Read(section, key) != value) std::abort();
  if (again.Serialize() != file.Serialize()) std::abort();

  // A value written under names that make a header and a key line reads back as written.
  bool plainNames = !section.empty() && !key.empty() && !HasLineBreakOrEdgeBlank(section) &&
                    !HasLineBreakOrEdgeBlank(key) && section.find(']') == std::string::npos &&
                    key.find('=') == std::string::npos && key.front() != ';' && key.front() != '[';
  if (!plainNames) return 0;
  const std::string written = "v" + std::to_string(size);
  file.Write(section, key, written);
  if (file.Read(section, key) != written) std::abort();
  if (ravonde::IniFile::Parse(file.Serialize()).Read(section, key) != written) std::abort();
  file.WriteInteger(section, key, -static_cast<int>(size));
  if (file.ReadInteger(section, key, 1) != -static_cast<int>(size)) std::abort();
  return 0;
}
