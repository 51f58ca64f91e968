#pragma once

#include <sys/types.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "support/platform_sim.h"
#include "support/temp_dir.h"

namespace ravonde::testing {

// ravonde-service run as a child process on a free loopback port, with a state folder and a key
// of its own.
class ServiceProcess {
 public:
  ServiceProcess();
  ~ServiceProcess();
  ServiceProcess(const ServiceProcess&) = delete;
  ServiceProcess& operator=(const ServiceProcess&) = delete;

  const std::string& Host() const { return host_; }  // 127.0.0.1:port
  const std::string& Key() const { return key_; }
  // Runs an operator command of the service on its state folder; its standard output.
  std::string Operator(const std::vector<std::string>& args) const;

 private:
  TempDir dir_;
  std::string key_;
  std::string settingsFile_;
  std::string host_;
  pid_t pid_ = -1;
};

// What a window test runs against: the service, optionally the platform simulator, a fresh
// program folder, and settings of the build that point at them (also for child processes through
// RAVONDE_SETTINGS).
class DesktopEnvironment {
 public:
  explicit DesktopEnvironment(bool withPlatform);
  ~DesktopEnvironment();

  ServiceProcess& Service() { return service_; }
  PlatformSim& Platform() { return *platform_; }
  std::filesystem::path ProgramDir() const { return programDir_; }
  const std::string& SettingsFile() const { return settingsFile_; }

 private:
  TempDir dir_;
  ServiceProcess service_;
  std::unique_ptr<PlatformSim> platform_;
  std::filesystem::path programDir_;
  std::string settingsFile_;
};

// The folder of the build, from the test environment.
std::filesystem::path BinaryDir();

}  // namespace ravonde::testing
