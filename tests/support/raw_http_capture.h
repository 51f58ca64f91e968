#pragma once

#include <atomic>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "support/loopback_socket.h"

namespace ravonde::testing {

// A plain HTTP listener on 127.0.0.1 that keeps the exact bytes of every request it receives
// (head and body) and answers each with 200 and a fixed body, closing the connection. For the
// few assertions on what goes on the wire that a server library would normalise (header values
// decoded or trimmed, empty headers dropped).
class RawHttpCapture {
 public:
  explicit RawHttpCapture(std::string replyBody = "captured");
  ~RawHttpCapture();
  RawHttpCapture(const RawHttpCapture&) = delete;
  RawHttpCapture& operator=(const RawHttpCapture&) = delete;

  // "127.0.0.1:port"
  std::string Address() const;
  std::vector<std::string> Requests() const;

 private:
  void Serve();
  void Answer(Socket connection);

  std::string reply_;
  Socket listener_ = kNoSocket;
  int port_ = 0;
  std::atomic<bool> stop_{false};
  mutable std::mutex mutex_;
  std::vector<std::string> requests_;
  std::thread thread_;
};

}  // namespace ravonde::testing
