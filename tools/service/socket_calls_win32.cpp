#include "socket_calls.h"

#include <algorithm>

namespace ravonde::service {

bool WaitReady(socket_t sock, bool forWriting, std::chrono::steady_clock::time_point until) {
  using namespace std::chrono;
  const auto left = duration_cast<microseconds>(until - steady_clock::now());
  if (left.count() <= 0) return false;
  // Winsock's fd_set is a list of sockets, with no limit on their values.
  fd_set set;
  FD_ZERO(&set);
  FD_SET(sock, &set);
  timeval wait{static_cast<long>(left.count() / 1000000),
               static_cast<long>(left.count() % 1000000)};
  const int n = forWriting ? select(0, nullptr, &set, nullptr, &wait)
                           : select(0, &set, nullptr, nullptr, &wait);
  return n > 0;
}

ssize_t SendBytes(socket_t sock, const char* data, size_t size, bool /*wait*/) {
  // No signal on Windows; a short reply fits in a fresh connection's buffer.
  const int piece = static_cast<int>(std::min<size_t>(size, 1 << 30));
  return send(sock, data, piece, 0);
}

void CloseConnection(socket_t sock) {
  shutdown(sock, SD_BOTH);
  closesocket(sock);
}

}  // namespace ravonde::service
