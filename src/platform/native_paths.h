#pragma once

#include <cstdio>
#include <string>
#include <vector>

namespace ravonde {

// Paths for the C runtime and the program's arguments, as each system has them. Paths are UTF-8
// text (base/file_path.h).

// A path for libraries that open files with the C runtime's narrow calls: on Windows the ANSI
// path when the code page holds every character, else the system's short form of it.
std::string NarrowPath(const std::string& path);
// The program's arguments as UTF-8 text: on Windows from the wide command line, whatever the
// ANSI code page; elsewhere argv as it is.
std::vector<std::string> ProgramArguments(int argc, char** argv);
// Standard input and output as bytes: on Windows without the C runtime's line-end translation,
// which would break binary output and UTF-8 text alike.
void UseBinaryStandardStreams();
// std::fopen for a UTF-8 path; "x" in the mode creates the file exclusively on every system.
std::FILE* OpenFile(const std::string& path, const char* mode);

}  // namespace ravonde
