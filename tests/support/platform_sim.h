#pragma once

#include <nlohmann/json.hpp>

#include <memory>
#include <string>
#include <vector>

#include "support/server_child.h"
#include "support/temp_dir.h"

namespace ravonde::testing {

// The platform simulator (tools/platform-sim) run as a child process for one test program: a
// fresh test CA of its making, every host role on its own loopback address. Tests point the program
// at it by loading SettingsFile() (ReplaceSettings(LoadBuildSettings(...))) and drive it through
// the control routes. As root on Linux it serves ports 80 and 443; otherwise 18080 and 18443, and
// the host settings carry ports.
class PlatformSim {
 public:
  // Starts the simulator; throws std::runtime_error when it does not come up.
  explicit PlatformSim(const std::vector<std::string>& extraArguments = {});
  ~PlatformSim();
  PlatformSim(const PlatformSim&) = delete;
  PlatformSim& operator=(const PlatformSim&) = delete;

  const std::string& SettingsFile() const { return settingsFile_; }
  // The file of the CA that signed the simulator's certificate.
  std::string CaFile() const;
  // A scratch folder that lives as long as the simulator.
  const TempDir& Dir() const { return dir_; }

  // Host of a role ("publisher", "coupon-landing", ...) as the settings name it, and an
  // address on it.
  std::string Host(const std::string& role) const;
  std::string Url(const std::string& role, const std::string& scheme,
                  const std::string& pathAndQuery) const;
  // An address (with the HTTP port) in the simulator's network where nothing listens.
  std::string UnusedAddress() const;

  // Control routes; each throws when the simulator refuses.
  void Reset();
  void Scenario(const std::string& name, const nlohmann::json& params = nlohmann::json::object());
  // Replies put before the routes of role's path: {"status", "headers": {..}, "body",
  // "delayMs", "drop"} each; the last answers every later request.
  void Script(const std::string& role, const std::string& path, const nlohmann::json& replies);
  // Every request received since the start or the last Reset, oldest first. Paths, queries
  // and bodies are as sent; header values as the server library reads them (trimmed, %XX
  // decoded, empty ones dropped): see RawHttpCapture for exact header bytes.
  nlohmann::json Log() const;
  // The requests of the log to one role and path.
  std::vector<nlohmann::json> Requests(const std::string& role, const std::string& path) const;

 private:
  std::string Control(const std::string& method, const std::string& route,
                      const std::string& body) const;

  TempDir dir_;
  std::string settingsFile_;
  std::string control_;
  std::string network_;  // "127.a.b"
  int httpPort_ = 80;
  int httpsPort_ = 443;
  std::unique_ptr<ServerChild> child_;
};

// The value of a request header in an entry of the simulator's log, the name compared without
// regard to letter case; empty, and *found false when given, when the request had none.
std::string LoggedHeader(const nlohmann::json& entry, const std::string& name,
                         bool* found = nullptr);

}  // namespace ravonde::testing
