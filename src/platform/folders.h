#pragma once

#include <string>

#include "base/build_settings.h"

namespace ravonde {

// Folders are held as text ending in the separator "/".

// The build setting programFolder when that is set (tests and the demo run the program in a
// folder of their own). Otherwise the folder of the executable when the program may write there
// (a portable program); an installed program, whose folder it may not write or that sits where
// the build installs programs, uses the user's data folder instead. Empty when none can be found.
std::string ProgramFolder(const BuildSettings& settings);
// ProgramFolder for an executable in the given folder, deciding afresh.
std::string ProgramFolderOf(const BuildSettings& settings, const std::string& executableFolder);
// The user's data folder of the program: $XDG_DATA_HOME/ravonde/ (~/.local/share/ravonde/),
// on Windows %LOCALAPPDATA%/ravonde/; empty without a home folder.
std::string UserDataFolder();
// Whether a file can be created in the folder: one is made and removed again. Permission bits
// alone do not tell, as root ignores them and a read-only mount overrides them.
bool CanCreateFiles(const std::string& folder);
// The system's temporary folder as it was at the first call.
std::string TempFolder();
// The system's temporary folder now: TMPDIR, or /tmp; on Windows GetTempPathW's (TMP, TEMP,
// the user's profile folder), with "/" for its separators.
std::string GetTempFolder();

// Creates a new empty file in the temporary folder, readable by the user alone, and returns
// its full path; empty when it cannot be created.
std::string NewTempFileName();

// A free name for a downloaded picture: Images/<yyyy-mm-dd>/<hhnnsszzz>.jpg in the program
// folder. Creates the date folder when missing and throws std::runtime_error when it cannot;
// creates no file.
std::string NewPictureFileName(const std::string& programFolder);

}  // namespace ravonde
