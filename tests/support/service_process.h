#pragma once

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "base/build_settings.h"
#include "base/json.h"
#include "support/service_key.h"
#include "support/server_child.h"
#include "support/temp_dir.h"

namespace ravonde::testing {

// The real ravonde-service, started on a free loopback port with a fresh random key and its
// own state folder, and stopped at the end.
class ServiceProcess {
 public:
  static constexpr const char* kVersion = "9.8.7.6";

  explicit ServiceProcess(const std::vector<std::string>& extraArguments = {});
  ~ServiceProcess();
  ServiceProcess(const ServiceProcess&) = delete;
  ServiceProcess& operator=(const ServiceProcess&) = delete;

  int port() const { return port_; }
  std::string host() const { return "127.0.0.1:" + std::to_string(port_); }
  const std::string& key() const { return key_; }
  std::filesystem::path stateFolder() const { return dir_.path() / "state"; }
  // The settings that point the channel at this service.
  BuildSettings ClientSettings() const;

  // True while the process has not ended.
  bool Running();
  // Asks it to end (SIGTERM), then waits; the exit status (-1 when it did not end or ended by a
  // signal).
  int Stop();

  // Runs an operator command of the binary on this service's state folder; its standard output.
  std::string Operator(const std::vector<std::string>& arguments) const;
  // The same for commands that print one JSON object a line.
  std::vector<Json> OperatorRows(const std::vector<std::string>& arguments) const;

 private:
  TempDir dir_;
  std::string key_;
  std::string settingsFile_;
  std::unique_ptr<ServerChild> child_;
  int port_ = 0;
};

}  // namespace ravonde::testing
