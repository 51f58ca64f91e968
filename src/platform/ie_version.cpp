/*
 * Turns the leading part of a dotted version text into a number.
 */
#include "platform/ie_version.h"

#include <charconv>

namespace ravonde {

uint32_t ParseIEMajorVersion(std::string_view version) {
  size_t point = version.find('.');
  if (point == std::string_view::npos) return 0;
  std::string_view major = version.substr(0, point);
  uint32_t value = 0;
  auto result = std::from_chars(major.data(), major.data() + major.size(), value);
  // The pointer check rejects trailing characters: "9a.1" gives 0, not 9.
  if (result.ec != std::errc() || result.ptr != major.data() + major.size()) return 0;
  return value;
}

}  // namespace ravonde
