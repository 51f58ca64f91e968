#pragma once

#include <atomic>
#include <functional>
#include <string>
#include <thread>

#include "support/loopback_socket.h"

namespace ravonde::testing {

// The listening half of the tests' hand-written loopback servers: a free port of 127.0.0.1 and
// a thread that hands each connection, one at a time, to `answer` and closes it afterwards. A
// server holds it as its last member, so that the thread ends before what `answer` uses.
class LoopbackListener {
 public:
  using Answer = std::function<void(Socket connection)>;

  explicit LoopbackListener(Answer answer);
  // Ends the thread once the connection being answered is done.
  ~LoopbackListener();
  LoopbackListener(const LoopbackListener&) = delete;
  LoopbackListener& operator=(const LoopbackListener&) = delete;

  // "127.0.0.1:port"
  std::string Address() const { return "127.0.0.1:" + std::to_string(port_); }
  // The listener is being destroyed: an answer that would go on forever ends.
  bool Stopping() const { return stop_; }

 private:
  void Serve();

  Answer answer_;
  Socket listener_ = kNoSocket;
  int port_ = 0;
  std::atomic<bool> stop_{false};
  std::thread thread_;
};

}  // namespace ravonde::testing
