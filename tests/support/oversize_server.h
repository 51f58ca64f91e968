#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

#include "support/loopback_listener.h"

namespace ravonde::testing {

// A loopback HTTP server for replies too large to hold: it answers each request with the head
// the test gives for its method and, unless the method is HEAD, a body that never ends (sent
// until the client goes away or the server stops). It counts the body bytes it got out.
class OversizeServer {
 public:
  // method -> the status line and header lines of the reply, without the blank line.
  using Script = std::function<std::string(const std::string& method)>;

  explicit OversizeServer(Script script);
  OversizeServer(const OversizeServer&) = delete;
  OversizeServer& operator=(const OversizeServer&) = delete;

  std::string host() const { return listener_.Address(); }
  std::string Url(const std::string& path) const { return "http://" + host() + path; }
  // The methods of the requests received, in order.
  std::vector<std::string> Methods() const;
  int64_t BodyBytesSent() const { return bodyBytesSent_; }

 private:
  void Answer(Socket connection);

  Script script_;
  std::atomic<int64_t> bodyBytesSent_{0};
  mutable std::mutex mutex_;
  std::vector<std::string> methods_;
  LoopbackListener listener_{[this](Socket connection) { Answer(connection); }};
};

}  // namespace ravonde::testing
