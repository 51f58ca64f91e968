#pragma once

#include <cstddef>
#include <string_view>

namespace ravonde {

// The lines of a table that users edit (token patterns, chat clients): numbered from 1, without
// their line ends (LF or CR LF); empty lines and lines that begin with "#" are passed over.
// read(lineNumber, line) returns false to stop.
template <typename Read>
void ForEachTableLine(std::string_view text, Read read) {
  size_t lineNumber = 0;
  while (!text.empty()) {
    ++lineNumber;
    const size_t end = text.find('\n');
    std::string_view line = text.substr(0, end);
    text = end == std::string_view::npos ? std::string_view() : text.substr(end + 1);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    if (line.empty() || line.front() == '#') continue;
    if (!read(lineNumber, line)) return;
  }
}

}  // namespace ravonde
