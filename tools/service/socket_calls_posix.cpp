/*
 * Implements the socket calls with poll and send, starting a call over when a signal interrupts
 * it.
 */
#include "socket_calls.h"

#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>

namespace ravonde::service {

bool WaitReady(socket_t sock, bool forWriting, std::chrono::steady_clock::time_point until) {
  using namespace std::chrono;
  // Each pass works out the time left anew, so interruptions cannot extend the deadline.
  for (;;) {
    const auto left = duration_cast<milliseconds>(until - steady_clock::now());
    if (left.count() <= 0) return false;
    // poll, not select: a busy server has sockets past select's limit.
    pollfd ready{sock, static_cast<short>(forWriting ? POLLOUT : POLLIN), 0};
    int n = poll(&ready, 1, static_cast<int>(left.count()));
    if (n < 0 && errno == EINTR) continue;
    return n > 0;
  }
}

ssize_t SendBytes(socket_t sock, const char* data, size_t size, bool wait) {
  for (;;) {
    // Without wait, a full buffer gives -1 with EAGAIN, which goes to the caller instead of being
    // retried.
    ssize_t n = send(sock, data, size, MSG_NOSIGNAL | (wait ? 0 : MSG_DONTWAIT));
    if (n < 0 && errno == EINTR) continue;
    return n;
  }
}

void CloseConnection(socket_t sock) {
  shutdown(sock, SHUT_RDWR);
  close(sock);
}

}  // namespace ravonde::service
