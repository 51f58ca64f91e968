/*
 * Holds a table of named switches, each with a summary, an optional callback and the parameters of
 * its last activation. A name must be registered before it can be switched on. One mutex guards
 * the table.
 */
#include "scenarios.h"

namespace ravonde::sim {

void Scenarios::Register(const std::string& name, const std::string& summary,
                         OnActivate onActivate) {
  std::lock_guard lock(mutex_);
  // Registering a name again replaces its entry and leaves it off.
  entries_[name] = Entry{summary, std::move(onActivate), false, nullptr};
}

bool Scenarios::Activate(const std::string& name, const nlohmann::json& params) {
  OnActivate onActivate;
  {
    std::lock_guard lock(mutex_);
    auto it = entries_.find(name);
    if (it == entries_.end()) return false;
    it->second.active = true;
    // Null becomes {}, so Params returns null only for a scenario that is off or unknown.
    it->second.params = params.is_null() ? nlohmann::json::object() : params;
    onActivate = it->second.onActivate;
  }
  // Runs after the lock is released because the mutex is not recursive: a callback may call Active
  // or Params, and finds the scenario already on.
  if (onActivate) onActivate(params.is_null() ? nlohmann::json::object() : params);
  return true;
}

bool Scenarios::Active(const std::string& name) const {
  std::lock_guard lock(mutex_);
  auto it = entries_.find(name);
  return it != entries_.end() && it->second.active;
}

nlohmann::json Scenarios::Params(const std::string& name) const {
  std::lock_guard lock(mutex_);
  auto it = entries_.find(name);
  if (it == entries_.end() || !it->second.active) return nullptr;
  return it->second.params;
}

void Scenarios::Reset() {
  std::lock_guard lock(mutex_);
  for (auto& [name, entry] : entries_) {
    entry.active = false;
    entry.params = nullptr;
  }
}

nlohmann::json Scenarios::Describe() const {
  std::lock_guard lock(mutex_);
  nlohmann::json all = nlohmann::json::object();
  for (const auto& [name, entry] : entries_) all[name] = entry.summary;
  return all;
}

}  // namespace ravonde::sim
