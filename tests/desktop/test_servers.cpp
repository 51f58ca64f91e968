/*
 * Prepares the surroundings of a desktop test: local servers, a temporary program folder and a
 * settings file that points to both. The file's path is also put into the environment, so a
 * started program finds the same settings.
 */
#include "test_servers.h"

#include <stdexcept>

#include "base/build_settings.h"
#include "base/ini_file.h"
#include "platform/replace_file.h"
#include "ui/web_page.h"

namespace ravonde::testing {

std::filesystem::path BinaryDir() {
  const char* dir = std::getenv("RAVONDE_BINARY_DIR");
  if (dir == nullptr) throw std::runtime_error("RAVONDE_BINARY_DIR is not set");
  return dir;
}

DesktopEnvironment::DesktopEnvironment(bool withPlatform)
    : servers_(TestServers::Options{withPlatform}) {
  programDir_ = dir_.path() / "program";
  std::filesystem::create_directories(programDir_);

  IniFile settings = servers_.SettingsIni();
  settings.Write("settings", "saleHost", servers_.Service().host());
  settings.Write("settings", "programFolder", programDir_.string());
  settingsFile_ = (dir_.path() / "settings.ini").string();
  std::string error;
  // Throws before setenv, so a failed constructor leaves no variable behind.
  if (!WriteFileReplacing(settingsFile_, settings.Serialize(), error)) {
    throw std::runtime_error("cannot write the settings: " + error);
  }
  setenv("RAVONDE_SETTINGS", settingsFile_.c_str(), 1);
  // Read back from the file, so the test and a started program work from the same text.
  settings_ = LoadBuildSettings(settingsFile_);
  TrustConfiguredCa(settings_);
}

DesktopEnvironment::~DesktopEnvironment() {
  unsetenv("RAVONDE_SETTINGS");
}

}  // namespace ravonde::testing
