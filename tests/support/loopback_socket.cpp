/*
 * Puts Winsock and POSIX sockets behind one set of calls for the test servers. Each platform half
 * supplies the parts that differ: startup, closing, waiting and sending without blocking. The
 * shared code at the end creates, accepts and receives through them.
 */
#include "support/loopback_socket.h"

#ifdef _WIN32
#include <ws2tcpip.h>
#else
#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#endif

#include <stdexcept>

namespace ravonde::testing {

#ifdef _WIN32
namespace {
using socklen_t = int;
constexpr int kCloseOnExec = 0;  // handles are not inherited unless asked for

void StartSockets() {
  // The static runs WSAStartup once, on first use, and keeps the result, so after a failure each
  // later call throws too.
  static const bool started = [] {
    WSADATA data;
    return WSAStartup(MAKEWORD(2, 2), &data) == 0;
  }();
  if (!started) throw std::runtime_error("WSAStartup failed");
}
}  // namespace

void CloseSocket(Socket s) {
  closesocket(s);
}

bool Ready(Socket s, bool forWriting, std::chrono::milliseconds timeout) {
  fd_set set;
  FD_ZERO(&set);
  FD_SET(s, &set);
  // Split into seconds and microseconds: 1500 ms becomes 1 and 500000.
  timeval wait{static_cast<long>(timeout.count() / 1000),
               static_cast<long>(timeout.count() % 1000 * 1000)};
  return select(0, forWriting ? nullptr : &set, forWriting ? &set : nullptr, &set, &wait) > 0;
}

long SendSome(Socket s, const char* data, size_t size) {
  u_long nonBlocking = 1;
  // Winsock's send has no flag for a single non-blocking call, so the socket is switched for this
  // send and then back, which keeps ReceiveSome blocking.
  ioctlsocket(s, FIONBIO, &nonBlocking);
  const int n = send(s, data, static_cast<int>(size), 0);
  nonBlocking = 0;
  ioctlsocket(s, FIONBIO, &nonBlocking);
  if (n < 0) return WSAGetLastError() == WSAEWOULDBLOCK ? 0 : -1;
  return n;
}
#else
namespace {
// No started server may hold a connection open after the test closed it.
constexpr int kCloseOnExec = SOCK_CLOEXEC;
void StartSockets() {}
}  // namespace

void CloseSocket(Socket s) {
  close(s);
}

bool Ready(Socket s, bool forWriting, std::chrono::milliseconds timeout) {
  pollfd p{s, static_cast<short>(forWriting ? POLLOUT : POLLIN), 0};
  return poll(&p, 1, static_cast<int>(timeout.count())) > 0;
}

long SendSome(Socket s, const char* data, size_t size) {
  // Without MSG_NOSIGNAL, sending to a closed peer would raise SIGPIPE and could end the test
  // program.
  const ssize_t n = send(s, data, size, MSG_NOSIGNAL | MSG_DONTWAIT);
  if (n < 0) return errno == EAGAIN || errno == EWOULDBLOCK ? 0 : -1;
  return n;
}
#endif

Socket LoopbackSocket(int& port, int backlog) {
  StartSockets();
  const Socket s = socket(AF_INET, SOCK_STREAM | kCloseOnExec, 0);
  if (s == kNoSocket) throw std::runtime_error("socket failed");
  sockaddr_in address{};
  // The port stays 0, so bind picks a free one, and getsockname then reads it back.
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t size = sizeof address;
  if (bind(s, reinterpret_cast<sockaddr*>(&address), size) != 0 ||
      (backlog > 0 && listen(s, backlog) != 0) ||
      getsockname(s, reinterpret_cast<sockaddr*>(&address), &size) != 0) {
    CloseSocket(s);
    throw std::runtime_error("cannot listen on loopback");
  }
  port = ntohs(address.sin_port);
  return s;
}

Socket Accept(Socket listener) {
#ifdef _WIN32
  return accept(listener, nullptr, nullptr);
#else
  // An accepted socket does not inherit close-on-exec from the listener.
  return accept4(listener, nullptr, nullptr, SOCK_CLOEXEC);
#endif
}

long ReceiveSome(Socket s, char* buffer, size_t size) {
  return recv(s, buffer, static_cast<int>(size), 0);
}

}  // namespace ravonde::testing
