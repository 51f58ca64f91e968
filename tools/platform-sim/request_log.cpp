/*
 * Keeps a bounded history of requests under one mutex: entries are numbered as they enter and
 * copied out as JSON in that order.
 */
#include "request_log.h"

namespace ravonde::sim {

void RequestLog::Add(LoggedRequest entry) {
  std::lock_guard lock(mutex_);
  // With the deque full, the 10001st request pushes out seq 1, leaving 2 to 10001.
  if (entries_.size() == kCapacity) entries_.pop_front();
  entries_.emplace_back(next_++, std::move(entry));
}

void RequestLog::Clear() {
  std::lock_guard lock(mutex_);
  // next_ is left alone, so the numbers go on rising after a clear.
  entries_.clear();
}

nlohmann::ordered_json RequestLog::ToJson() const {
  std::lock_guard lock(mutex_);
  nlohmann::ordered_json list = nlohmann::ordered_json::array();
  for (const auto& [seq, e] : entries_) {
    nlohmann::ordered_json headers = nlohmann::ordered_json::array();
    for (const auto& [name, value] : e.headers) headers.push_back({name, value});
    list.push_back({{"seq", seq},
                    {"role", e.role},
                    {"scheme", e.scheme},
                    {"method", e.method},
                    {"path", e.path},
                    {"query", e.query},
                    {"headers", std::move(headers)},
                    {"body", e.body}});
  }
  return list;
}

}  // namespace ravonde::sim
