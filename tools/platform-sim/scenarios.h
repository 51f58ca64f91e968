#pragma once

#include <nlohmann/json.hpp>

#include <functional>
#include <map>
#include <mutex>
#include <string>

namespace ravonde::sim {

// Named behaviours that a test switches on for its run (command line --scenario, or the control
// route). Each area of routes registers the scenarios it knows and asks, while answering,
// whether one is active and with which parameters; a scenario may also set the area's state when
// it is switched on.
class Scenarios {
 public:
  using OnActivate = std::function<void(const nlohmann::json& params)>;

  void Register(const std::string& name, const std::string& summary, OnActivate onActivate = {});
  // Switches a registered scenario on (again) with its parameters (an object, or null for none);
  // false for an unknown name.
  bool Activate(const std::string& name, const nlohmann::json& params);
  bool Active(const std::string& name) const;
  // The parameters the scenario was switched on with; null when it is off.
  nlohmann::json Params(const std::string& name) const;
  // Every scenario off.
  void Reset();
  // {"name": "summary", ...} of every registered scenario.
  nlohmann::json Describe() const;

 private:
  struct Entry {
    std::string summary;
    OnActivate onActivate;
    bool active = false;
    nlohmann::json params;
  };
  mutable std::mutex mutex_;
  std::map<std::string, Entry> entries_;
};

}  // namespace ravonde::sim
