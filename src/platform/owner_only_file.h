#pragma once

#include <string>

namespace ravonde {

// Leaves the file at path readable and writable by the user alone, whatever the folder would
// grant or the file granted before: mode 0600, or on Windows a protected DACL with the user
// alone. With create, makes an empty file when there is none; without, a missing file is no
// error. False and the system's reason in error when it cannot.
bool MakeOwnerOnlyFile(const std::string& path, bool create, std::string& error);

// Makes the files that others create in the folder later (SQLite's journals) the user's alone.
// On Windows they take their rights from the folder: it gets an inheritable DACL with the user
// alone. On POSIX there is nothing to do, as SQLite gives its journals the database's mode; the
// folder keeps the mode its installer chose.
bool MakeNewFilesOwnerOnly(const std::string& folder, std::string& error);

}  // namespace ravonde
