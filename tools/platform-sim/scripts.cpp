/*
 * Turns JSON descriptions into lists of canned replies and hands them out one request at a time.
 * SetFromJson checks a description and passes the result to Set, which stores it under its role
 * and path; Next then looks that pair up for each request. One mutex guards the stored lists and
 * their positions.
 */
#include "scripts.h"

namespace ravonde::sim {

std::optional<std::string> Scripts::SetFromJson(const nlohmann::json& description) {
  if (!description.is_object()) return "a script is a JSON object";
  const HostRoleInfo* role = FindHostRole(description.value("role", ""));
  if (role == nullptr) return "unknown host role";
  std::string path = description.value("path", "");
  if (path.empty() || path[0] != '/') return "the path must start with /";
  auto replies = description.find("replies");
  if (replies == description.end() || !replies->is_array() || replies->empty()) {
    return "replies must be a non-empty array";
  }
  std::vector<ScriptedReply> list;
  // A wrongly typed field or a reply that is not an object makes the JSON library throw; that
  // becomes the error text. Set is reached only after every reply has parsed, so a bad description
  // leaves the earlier script in place.
  try {
    for (const auto& r : *replies) {
      ScriptedReply reply;
      reply.status = r.value("status", 200);
      reply.body = r.value("body", "");
      reply.delayMs = r.value("delayMs", 0);
      reply.drop = r.value("drop", false);
      if (auto headers = r.find("headers"); headers != r.end()) {
        for (const auto& [name, value] : headers->items()) {
          reply.headers.emplace_back(name, value.get<std::string>());
        }
      }
      if (reply.status < 100 || reply.status > 599) return "status out of range";
      list.push_back(std::move(reply));
    }
  } catch (const nlohmann::json::exception& e) {
    return std::string("bad reply: ") + e.what();
  }
  Set(role->role, path, std::move(list));
  return std::nullopt;
}

void Scripts::Set(HostRole role, const std::string& path, std::vector<ScriptedReply> replies) {
  std::lock_guard lock(mutex_);
  // Replaces an earlier list for the same pair and starts again at its first reply.
  queues_[{role, path}] = Queue{std::move(replies), 0};
}

std::optional<ScriptedReply> Scripts::Next(HostRole role, const std::string& path) {
  std::lock_guard lock(mutex_);
  auto it = queues_.find({role, path});
  if (it == queues_.end()) return std::nullopt;
  Queue& queue = it->second;
  // Needs a non-empty list: SetFromJson refuses an empty one, and direct callers of Set must do
  // the same.
  ScriptedReply reply = queue.replies[queue.next];
  // With two replies, next goes from 0 to 1 and stays there, so the second reply repeats.
  if (queue.next + 1 < queue.replies.size()) ++queue.next;
  return reply;
}

void Scripts::Reset() {
  std::lock_guard lock(mutex_);
  queues_.clear();
}

}  // namespace ravonde::sim
