#pragma once

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

namespace ravonde {

// Paths are held as UTF-8 text on every system. These make the system's path of one: on Windows
// the wide path of the text (so that any folder name works, whatever the ANSI code page), on
// other systems the same bytes.
std::filesystem::path FilePath(const std::string& path);
// The text of a system path, the other way round.
std::string PathText(const std::filesystem::path& path);
// A path for libraries that open files with the C runtime's narrow calls: on Windows the ANSI
// path when the code page holds every character, else the system's short form of it.
std::string NarrowPath(const std::string& path);
// The program's arguments as UTF-8 text: on Windows from the wide command line, whatever the
// ANSI code page; elsewhere argv as it is.
std::vector<std::string> ProgramArguments(int argc, char** argv);
// std::fopen for a UTF-8 path.
std::FILE* OpenFile(const std::string& path, const char* mode);

}  // namespace ravonde
