#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace ravonde {

// Command lines (UTF-8) as Windows programs receive them: words separated by blanks, a word in
// double quotes may hold blanks, backslashes escape a quote only before one. Split undoes Join.
std::string JoinCommandLine(const std::vector<std::string>& words);
std::vector<std::string> SplitCommandLine(std::string_view line);

}  // namespace ravonde
