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

DesktopEnvironment::DesktopEnvironment(bool withPlatform) {
  if (withPlatform) platform_ = std::make_unique<PlatformSim>();
  programDir_ = dir_.path() / "program";
  std::filesystem::create_directories(programDir_);

  IniFile settings;
  if (platform_) settings = IniFile::Load(platform_->SettingsFile());
  settings.Write("settings", "serviceHost", service_.host());
  settings.Write("settings", "contentHost", service_.host());
  settings.Write("settings", "saleHost", service_.host());
  settings.Write("settings", "shortLinkDomain", service_.host());
  settings.Write("settings", "serviceKey", service_.key());
  settings.Write("settings", "programVersion", ServiceProcess::kVersion);
  settings.Write("settings", "programFolder", programDir_.string());
  settingsFile_ = (dir_.path() / "settings.ini").string();
  std::string error;
  if (!WriteFileReplacing(settingsFile_, settings.Serialize(), error)) {
    throw std::runtime_error("cannot write the settings: " + error);
  }
  setenv("RAVONDE_SETTINGS", settingsFile_.c_str(), 1);
  settings_ = LoadBuildSettings(settingsFile_);
  TrustConfiguredCa(settings_);
}

DesktopEnvironment::~DesktopEnvironment() {
  unsetenv("RAVONDE_SETTINGS");
}

}  // namespace ravonde::testing
