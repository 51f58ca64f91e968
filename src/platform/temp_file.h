#pragma once

#include <string>

namespace ravonde {

// Creates a new empty file in folder (ending in "/") whose name is prefix followed by characters
// chosen so that no other file has it, readable and writable by the user alone. Its full path;
// empty when it cannot be created.
std::string CreateTempFile(const std::string& folder, const std::string& prefix);

}  // namespace ravonde
