#pragma once

#include <string>

#include "base/build_settings.h"

namespace ravonde {

// Folders are held as text ending in the separator "/".

// The folder of the executable, or the build setting programFolder when that is set (tests and
// the demo run the program in a folder of their own). Empty when neither can be found.
std::string ProgramFolder(const BuildSettings& settings);
// The system's temporary folder as it was at the first call.
std::string TempFolder();
// The system's temporary folder now: TMPDIR, or /tmp.
std::string GetTempFolder();

// Creates a new empty file in the temporary folder, readable by the user alone, and returns
// its full path; empty when it cannot be created.
std::string NewTempFileName();

// A free name for a downloaded picture: Images/<yyyy-mm-dd>/<hhnnsszzz>.jpg in the program
// folder. Creates the date folder when missing and throws std::runtime_error when it cannot;
// creates no file.
std::string NewPictureFileName(const std::string& programFolder);

}  // namespace ravonde
