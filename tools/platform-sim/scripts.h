#pragma once

#include <nlohmann/json.hpp>

#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "host_roles.h"

namespace ravonde::sim {

// A reply that a test puts in front of a path, before any route answers it.
struct ScriptedReply {
  int status = 200;
  std::vector<std::pair<std::string, std::string>> headers;
  std::string body;
  int delayMs = 0;    // wait this long before answering
  bool drop = false;  // send the status line and headers, then close the connection mid-body
};

// Scripted replies by host role and path (as sent, without the query), whatever the method and
// scheme. Each request takes the next reply of its list; the last one then answers every later
// request.
class Scripts {
 public:
  // From {"role": name, "path": "/x", "replies": [{"status", "headers": {name: value},
  // "body", "delayMs", "drop"}, ...]}; an error text when the description is not valid.
  std::optional<std::string> SetFromJson(const nlohmann::json& description);
  void Set(HostRole role, const std::string& path, std::vector<ScriptedReply> replies);
  std::optional<ScriptedReply> Next(HostRole role, const std::string& path);
  void Reset();

 private:
  struct Queue {
    std::vector<ScriptedReply> replies;
    size_t next = 0;
  };
  std::mutex mutex_;
  std::map<std::pair<HostRole, std::string>, Queue> queues_;
};

}  // namespace ravonde::sim
