/*
 * Compares dotted version numbers and decides whether a staged update package is ready. newVersion
 * reads the manifest and runs its checks from cheap to costly: product, version, file name,
 * existence, digest. The first that fails gives false, so the package is hashed only when all the
 * rest fits.
 */
#include "app/update_check.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <filesystem>
#include <fstream>
#include <memory>
#include <vector>

#include "base/build_settings.h"
#include "platform/file_digest.h"
#include "base/file_path.h"
#include "base/ini_file.h"
#include "platform/folders.h"

namespace ravonde {
namespace {

// Cuts the text at each dot and reads every piece as a whole number: "1.2.10" gives 1, 2, 10. An
// empty piece ("1..2", "1." or an empty text), a sign, a blank, a letter or an overflow gives
// nullopt.
std::optional<std::vector<unsigned long>> VersionParts(const std::string& text) {
  std::vector<unsigned long> parts;
  size_t start = 0;
  for (;;) {
    size_t end = text.find('.', start);
    if (end == std::string::npos) end = text.size();
    unsigned long value = 0;
    const char* first = text.data() + start;
    const char* last = text.data() + end;
    auto result = std::from_chars(first, last, value);
    if (first == last || result.ec != std::errc() || result.ptr != last) return std::nullopt;
    parts.push_back(value);
    if (end == text.size()) return parts;
    start = end + 1;
  }
}

std::string Lower(std::string text) {
  for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return text;
}

}  // namespace

std::optional<int> CompareVersions(const std::string& a, const std::string& b) {
  auto left = VersionParts(a);
  auto right = VersionParts(b);
  if (!left || !right) return std::nullopt;
  size_t count = std::max(left->size(), right->size());
  // Vectors compare part by part and a shorter one sorts first, so without the zeros "1.2" would
  // be older than "1.2.0". As numbers, "1.10" is newer than "1.9".
  left->resize(count, 0);
  right->resize(count, 0);
  if (*left < *right) return -1;
  return *left == *right ? 0 : 1;
}

const char* exeVersion(const char* /*path*/) {
  // The build stamps one version into the program (the settings file may name another, for
  // tests of the update); there is no version resource to read.
  static const std::string version = LoadProcessSettings().programVersion;
  // The static string is filled on the first call and kept, so the pointer stays good and later
  // changes to the settings files are not seen.
  return version.c_str();
}

bool newVersion(const char* product, const char* version, const std::string& programFolder) {
  // Comparing a std::string with a null pointer is undefined, so this must come first.
  if (product == nullptr || version == nullptr) return false;
  const std::string folder = programFolder + "Update/";
  IniFile manifest = IniFile::Load(folder + "update.ini");
  if (manifest.ReadString("update", "product", "") != product) return false;
  auto order = CompareVersions(manifest.ReadString("update", "version", ""), version);
  // A missing version reads as an empty text, which has no order, and so counts as no update.
  if (!order || *order <= 0) return false;
  // The package is a plain name inside the folder, never a path leading elsewhere.
  std::string package = manifest.ReadString("update", "package", "");
  if (package.empty() || package == "." || package == ".." ||
      package.find('/') != std::string::npos || package.find('\\') != std::string::npos) {
    return false;
  }
  std::error_code error;
  if (!std::filesystem::is_regular_file(FilePath(folder + package), error)) return false;
  // Lowered so that a digest written in capitals can match. SHA-256 has 64 hexadecimal digits, so
  // a missing or cut entry ends the check before the file is hashed.
  std::string expected = Lower(manifest.ReadString("update", "sha256", ""));
  return expected.size() == 64 && FileSha256(folder + package) == expected;
}

}  // namespace ravonde
