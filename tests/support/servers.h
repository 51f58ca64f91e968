#pragma once

#include <memory>
#include <string>
#include <vector>

#include "alimama/platform_request.h"
#include "base/build_settings.h"
#include "base/ini_file.h"
#include "support/platform_sim.h"
#include "support/service_process.h"

namespace ravonde::testing {

// The servers the program talks to, on loopback: the platform simulator (unless left out) and
// the service, with the settings of the build that point at both.
class TestServers {
 public:
  struct Options {
    bool platform = true;
    std::vector<std::string> serviceArguments{};
  };

  TestServers() : TestServers(Options{}) {}
  explicit TestServers(Options options);

  PlatformSim& Sim() { return *sim_; }
  ServiceProcess& Service() { return service_; }

  // The simulator's settings with the service's: its host, key and version, and its content
  // and short-link hosts. As a file's text, for a child process or more keys.
  IniFile SettingsIni() const;
  BuildSettings Settings() const;

 private:
  std::unique_ptr<PlatformSim> sim_;
  ServiceProcess service_;
};

// Limits under which a request to a silent or failing host ends within seconds: attempts of
// 2 s, three failures, no pause, 10 s in all.
PlatformRequestLimits FastLimits();

}  // namespace ravonde::testing
