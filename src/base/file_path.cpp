/*
 * Converts path text to system paths and back; on Windows char8_t strings make the library use
 * UTF-8, elsewhere bytes pass unchanged.
 */
#include "base/file_path.h"

namespace ravonde {

std::filesystem::path FilePath(const std::string& path) {
#ifdef _WIN32
  return std::filesystem::path(std::u8string(path.begin(), path.end()));
#else
  return std::filesystem::path(path);
#endif
}

std::string PathText(const std::filesystem::path& path) {
#ifdef _WIN32
  std::u8string text = path.u8string();
  return std::string(text.begin(), text.end());
#else
  return path.string();
#endif
}

}  // namespace ravonde
