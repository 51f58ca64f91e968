#pragma once

#include <optional>
#include <string>

namespace ravonde {

// The version and update library of the program.
//
// An update reaches the program only as a staged package: the updater of the installation puts
// the package and a manifest into the folder "Update" of the program folder, and applies it when
// the program is not running. The program itself downloads nothing and runs nothing; it only
// learns that a verified package waits, and then closes so that it can be applied.
//
// Update/update.ini, section [update]:
//   product  the product word ("rvnd")
//   version  the version of the package, numbers separated by "."
//   package  the file name of the package in the folder "Update"
//   sha256   the SHA-256 digest of the package in hexadecimal

// The version string of the executable at path (a text in the system code page). The text stays
// valid for the whole run.
const char* exeVersion(const char* path);

// True only when a package for product with a newer version than version is staged in the
// folder "Update" of programFolder and its digest matches the manifest.
bool newVersion(const char* product, const char* version, const std::string& programFolder);

// -1, 0 or 1 as a is older than, equal to or newer than b; both are numbers separated by ".",
// a missing part counting as 0. nullopt when either is not such a text.
std::optional<int> CompareVersions(const std::string& a, const std::string& b);

}  // namespace ravonde
