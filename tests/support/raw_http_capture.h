#pragma once

#include <mutex>
#include <string>
#include <vector>

#include "support/loopback_listener.h"

namespace ravonde::testing {

// A plain HTTP listener on 127.0.0.1 that keeps the exact bytes of every request it receives
// (head and body) and answers each with 200 and a fixed body, closing the connection. For the
// few assertions on what goes on the wire that a server library would normalise (header values
// decoded or trimmed, empty headers dropped).
class RawHttpCapture {
 public:
  explicit RawHttpCapture(std::string replyBody = "captured");
  RawHttpCapture(const RawHttpCapture&) = delete;
  RawHttpCapture& operator=(const RawHttpCapture&) = delete;

  // "127.0.0.1:port"
  std::string Address() const { return listener_.Address(); }
  std::vector<std::string> Requests() const;

 private:
  void Answer(Socket connection);

  std::string reply_;
  mutable std::mutex mutex_;
  std::vector<std::string> requests_;
  LoopbackListener listener_{[this](Socket connection) { Answer(connection); }};
};

}  // namespace ravonde::testing
