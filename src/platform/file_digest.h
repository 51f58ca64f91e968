#pragma once

#include <string>

namespace ravonde {

// Lower-case hexadecimal SHA-256 of a file; empty when it cannot be read.
std::string FileSha256(const std::string& path);

}  // namespace ravonde
