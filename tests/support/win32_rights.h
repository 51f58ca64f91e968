#pragma once

#include <filesystem>

namespace ravonde::testing {

// Expects the DACL of the file or folder to grant access to the user of this process and to
// nobody else but the system itself (LocalSystem, which Wine names beside the owner in the rights
// it reads from a file's mode): no entry for Everyone, Users or any other account.
void ExpectOnlyTheUser(const std::filesystem::path& path);

}  // namespace ravonde::testing
