/*
 * Accepts connections on a thread of its own until the destructor sets stop_, joins the thread and
 * only then closes the listening socket.
 */
#include "support/loopback_listener.h"

namespace ravonde::testing {

LoopbackListener::LoopbackListener(Answer answer) : answer_(std::move(answer)) {
  listener_ = LoopbackSocket(port_, 8);
  thread_ = std::thread([this] { Serve(); });
}

LoopbackListener::~LoopbackListener() {
  stop_ = true;
  thread_.join();
  CloseSocket(listener_);
}

void LoopbackListener::Serve() {
  while (!stop_) {
    // The 50 ms limit lets an idle loop notice stop_.
    if (!Ready(listener_, false, std::chrono::milliseconds(50))) continue;
    Socket connection = Accept(listener_);
    if (connection == kNoSocket) continue;
    answer_(connection);
    CloseSocket(connection);
  }
}

}  // namespace ravonde::testing
