/*
 * Finds the running program through the /proc/self/exe link; a failed read gives an empty path.
 */
#include "platform/executable_path.h"

#include <filesystem>
#include <system_error>

namespace ravonde {

std::string ExecutablePath() {
  std::error_code error;
  std::filesystem::path exe = std::filesystem::read_symlink("/proc/self/exe", error);
  return error ? std::string() : exe.string();
}

}  // namespace ravonde
