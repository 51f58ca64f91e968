#pragma once

#include <filesystem>
#include <string>
#include <vector>

#include "base/build_settings.h"
#include "support/servers.h"
#include "support/temp_dir.h"

namespace ravonde::testing {

// What a window test runs against: the service, optionally the platform simulator, a fresh
// program folder, and settings of the build that point at them (also for child processes through
// RAVONDE_SETTINGS).
class DesktopEnvironment {
 public:
  explicit DesktopEnvironment(bool withPlatform);
  ~DesktopEnvironment();

  ServiceProcess& Service() { return servers_.Service(); }
  PlatformSim& Platform() { return servers_.Sim(); }
  std::filesystem::path ProgramDir() const { return programDir_; }
  const std::string& SettingsFile() const { return settingsFile_; }
  // The settings of the file, for the test's contexts; a test may change them.
  BuildSettings& Settings() { return settings_; }

 private:
  TempDir dir_;
  TestServers servers_;
  std::filesystem::path programDir_;
  std::string settingsFile_;
  BuildSettings settings_;
};

// The folder of the build, from the test environment.
std::filesystem::path BinaryDir();

}  // namespace ravonde::testing
