/*
 * Joins the optional platform simulator and the service process into one set of build settings for
 * a test. Both settings methods begin with the simulator's settings file when there is a
 * simulator, then overwrite the same five service values with those of the started service. A
 * value added to one method has to be added to the other, or the ini text and the struct will
 * disagree.
 */
#include "support/servers.h"

namespace ravonde::testing {

TestServers::TestServers(Options options)
    : sim_(options.platform ? std::make_unique<PlatformSim>() : nullptr),
      service_(options.serviceArguments) {}

IniFile TestServers::SettingsIni() const {
  IniFile ini;
  // Without a simulator the ini starts empty and ends with just the five service entries, whereas
  // Settings() then starts from the default build settings.
  if (sim_) ini = IniFile::Load(sim_->SettingsFile());
  const BuildSettings service = service_.ClientSettings();
  ini.Write("settings", "serviceHost", service.serviceHost);
  ini.Write("settings", "contentHost", service.contentHost);
  ini.Write("settings", "shortLinkDomain", service.shortLinkDomain);
  ini.Write("settings", "serviceKey", service.serviceKey);
  ini.Write("settings", "programVersion", service.programVersion);
  return ini;
}

BuildSettings TestServers::Settings() const {
  BuildSettings settings = sim_ ? LoadBuildSettings(sim_->SettingsFile()) : DefaultBuildSettings();
  const BuildSettings service = service_.ClientSettings();
  settings.serviceHost = service.serviceHost;
  settings.contentHost = service.contentHost;
  settings.shortLinkDomain = service.shortLinkDomain;
  settings.serviceKey = service.serviceKey;
  settings.programVersion = service.programVersion;
  return settings;
}

PlatformRequestLimits FastLimits() {
  PlatformRequestLimits limits;
  // Three attempts that each use their full 2 s come to 6 s, which fits inside the 10 s total.
  limits.attemptTimeout = std::chrono::milliseconds(2000);
  limits.maxFailedAttempts = 3;
  limits.retryPause = std::chrono::milliseconds(0);
  limits.totalTime = std::chrono::milliseconds(10000);
  return limits;
}

}  // namespace ravonde::testing
