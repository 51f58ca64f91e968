/*
 * Works out the user's configuration and data folders from the environment, with a fallback under
 * HOME.
 */
#include "base/xdg_folders.h"

#include <cstdlib>

namespace ravonde {
namespace {

// Unset, empty and relative values all come back as an empty string, so callers have one case to
// test.
std::string AbsoluteFromEnvironment(const char* name) {
  const char* value = std::getenv(name);
  return value != nullptr && value[0] == '/' ? value : "";
}

std::string WithSeparator(std::string folder) {
  if (!folder.empty() && folder.back() != '/') folder += '/';
  return folder;
}

// underHome must end in "/" itself. With the variable unset and HOME=/home/user, ".config/" gives
// "/home/user/.config/"; whether the folder exists is not checked.
std::string BaseFolder(const char* variable, const char* underHome) {
  std::string folder = AbsoluteFromEnvironment(variable);
  if (!folder.empty()) return WithSeparator(folder);
  std::string home = AbsoluteFromEnvironment("HOME");
  if (home.empty()) return {};
  return WithSeparator(home) + underHome;
}

}  // namespace

std::string XdgConfigHome() {
  return BaseFolder("XDG_CONFIG_HOME", ".config/");
}

std::string XdgDataHome() {
  return BaseFolder("XDG_DATA_HOME", ".local/share/");
}

}  // namespace ravonde
