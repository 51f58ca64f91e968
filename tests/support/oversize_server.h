#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "support/loopback_socket.h"

namespace ravonde::testing {

// A loopback HTTP server for replies too large to hold: it answers each request with the head
// the test gives for its method and, unless the method is HEAD, a body that never ends (sent
// until the client goes away or the server stops). It counts the body bytes it got out.
class OversizeServer {
 public:
  // method -> the status line and header lines of the reply, without the blank line.
  using Script = std::function<std::string(const std::string& method)>;

  explicit OversizeServer(Script script);
  // Stops any endless body.
  ~OversizeServer();
  OversizeServer(const OversizeServer&) = delete;
  OversizeServer& operator=(const OversizeServer&) = delete;

  std::string host() const { return "127.0.0.1:" + std::to_string(port_); }
  std::string Url(const std::string& path) const { return "http://" + host() + path; }
  // The methods of the requests received, in order.
  std::vector<std::string> Methods() const;
  int64_t BodyBytesSent() const { return bodyBytesSent_; }

 private:
  void Serve();
  void Answer(Socket connection);

  Script script_;
  Socket listener_ = kNoSocket;
  int port_ = 0;
  std::atomic<bool> stop_{false};
  std::atomic<int64_t> bodyBytesSent_{0};
  mutable std::mutex mutex_;
  std::vector<std::string> methods_;
  std::thread thread_;
};

}  // namespace ravonde::testing
