#pragma once

#include <cstddef>
#include <optional>
#include <string>

namespace ravonde {

// The bytes of a file that should be small (a shortcut, a picture of a send). No value when it
// cannot be read or holds more than limit bytes; only limit + 1 bytes are ever read.
std::optional<std::string> ReadSmallFile(const std::string& path, size_t limit);

}  // namespace ravonde
