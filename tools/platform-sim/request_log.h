#pragma once

#include <nlohmann/json.hpp>

#include <cstdint>
#include <deque>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

namespace ravonde::sim {

// One request as a host received it, before anything answered it.
struct LoggedRequest {
  std::string role;
  std::string scheme;
  std::string method;
  std::string path;   // as sent, not decoded
  std::string query;  // as sent, without "?", parameters in their order
  // As the server library reads them: values trimmed and, in cpp-httplib 0.11, %XX-decoded;
  // headers without a value are dropped. Where the exact bytes matter, tests use
  // tests/support/raw_http_capture.h.
  std::vector<std::pair<std::string, std::string>> headers;
  std::string body;
};

// Every request received by the hosts, oldest first, for tests to assert what the program sent.
// Bounded: the oldest entries go once it holds kCapacity.
class RequestLog {
 public:
  static constexpr size_t kCapacity = 10000;

  void Add(LoggedRequest entry);
  void Clear();
  // An array of {"seq", "role", "scheme", "method", "path", "query", "headers": [[name, value],
  // ...], "body"}. Bytes that are not UTF-8 are written as U+FFFD.
  nlohmann::ordered_json ToJson() const;

 private:
  mutable std::mutex mutex_;
  uint64_t next_ = 1;
  std::deque<std::pair<uint64_t, LoggedRequest>> entries_;
};

}  // namespace ravonde::sim
