#pragma once

#include <filesystem>
#include <string>

namespace ravonde {

// Paths are held as UTF-8 text on every system. These make the system's path of one: on Windows
// the wide path of the text (so that any folder name works, whatever the ANSI code page), on
// other systems the same bytes.
std::filesystem::path FilePath(const std::string& path);
// The text of a system path, the other way round.
std::string PathText(const std::filesystem::path& path);
}  // namespace ravonde
