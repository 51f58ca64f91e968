#include "guarded_server.h"

#include <algorithm>
#include <cstring>

#include "socket_calls.h"

namespace ravonde::service {
namespace {

using Clock = std::chrono::steady_clock;

bool Address(socket_t sock, bool peer, std::string& ip, int& port) {
  sockaddr_storage address{};
  socklen_t length = sizeof address;
  int rc = peer ? getpeername(sock, reinterpret_cast<sockaddr*>(&address), &length)
                : getsockname(sock, reinterpret_cast<sockaddr*>(&address), &length);
  if (rc != 0) return false;
  char text[INET6_ADDRSTRLEN] = {};
  if (address.ss_family == AF_INET) {
    const auto* v4 = reinterpret_cast<const sockaddr_in*>(&address);
    inet_ntop(AF_INET, &v4->sin_addr, text, sizeof text);
    port = ntohs(v4->sin_port);
  } else if (address.ss_family == AF_INET6) {
    const auto* v6 = reinterpret_cast<const sockaddr_in6*>(&address);
    inet_ntop(AF_INET6, &v6->sin6_addr, text, sizeof text);
    port = ntohs(v6->sin6_port);
  } else {
    return false;
  }
  ip = text;
  return true;
}

// A connection whose reads end at a deadline as well as after the read time-out: a client that
// trickles its request a byte at a time is cut when the deadline passes.
class DeadlineStream : public httplib::Stream {
 public:
  DeadlineStream(socket_t sock, const ConnectionLimits& limits) : sock_(sock), limits_(limits) {}

  void SetDeadline(Clock::time_point deadline) { deadline_ = deadline; }

  bool is_readable() const override {
    return WaitReady(sock_, false, std::min(deadline_, Clock::now() + limits_.readTimeout));
  }
  bool is_writable() const override {
    return WaitReady(sock_, true, Clock::now() + limits_.writeTimeout);
  }
  // The library reads the head a byte at a time: those reads are served from a buffer.
  ssize_t read(char* ptr, size_t size) override {
    if (bufferStart_ == bufferEnd_) {
      if (size >= sizeof buffer_) return Receive(ptr, size);
      ssize_t n = Receive(buffer_, sizeof buffer_);
      if (n <= 0) return n;
      bufferStart_ = 0;
      bufferEnd_ = static_cast<size_t>(n);
    }
    const size_t n = std::min(size, bufferEnd_ - bufferStart_);
    std::memcpy(ptr, buffer_ + bufferStart_, n);
    bufferStart_ += n;
    return static_cast<ssize_t>(n);
  }
  ssize_t write(const char* ptr, size_t size) override {
    if (!is_writable()) return -1;
    return SendBytes(sock_, ptr, size, true);
  }
  void get_remote_ip_and_port(std::string& ip, int& port) const override {
    Address(sock_, true, ip, port);
  }
  void get_local_ip_and_port(std::string& ip, int& port) const override {
    Address(sock_, false, ip, port);
  }
  socket_t socket() const override { return sock_; }
  using httplib::Stream::write;

 private:
  ssize_t Receive(char* ptr, size_t size) {
    if (!is_readable()) return -1;
    return httplib::detail::read_socket(sock_, ptr, size, 0);
  }

  const socket_t sock_;
  const ConnectionLimits& limits_;
  Clock::time_point deadline_ = Clock::time_point::max();
  char buffer_[4096];
  size_t bufferStart_ = 0;
  size_t bufferEnd_ = 0;
};

}  // namespace

void GuardedServer::WidenListenQueue() {
  // The library listens with a queue of 5: under a crowd of clients the system resets the rest.
  if (svr_sock_ != INVALID_SOCKET) ::listen(svr_sock_, SOMAXCONN);
}

bool GuardedServer::Admit(const std::string& address) {
  std::lock_guard lock(lock_);
  size_t& count = open_[address];
  if (count >= limits_.perAddress) return false;
  ++count;
  return true;
}

void GuardedServer::Release(const std::string& address) {
  std::lock_guard lock(lock_);
  auto it = open_.find(address);
  if (it != open_.end() && --it->second == 0) open_.erase(it);
}

bool GuardedServer::WaitForRequest(socket_t sock) {
  // In short steps, so that a server that stops does not wait for idle connections.
  const auto until = Clock::now() + limits_.keepAliveTimeout;
  while (svr_sock_ != INVALID_SOCKET) {
    const auto step = std::min(until, Clock::now() + std::chrono::milliseconds(100));
    if (WaitReady(sock, false, step)) return true;
    if (Clock::now() >= until) return false;
  }
  return false;
}

bool GuardedServer::process_and_close_socket(socket_t sock) {
  std::string address;
  int port = 0;
  Address(sock, true, address, port);
  bool ok = false;
  if (!Admit(address)) {
    static constexpr char kBusy[] =
        "HTTP/1.1 503 Service Unavailable\r\nConnection: close\r\nContent-Length: 0\r\n\r\n";
    SendBytes(sock, kBusy, sizeof kBusy - 1, false);
  } else {
    DeadlineStream stream(sock, limits_);
    bool closed = false;
    for (size_t left = limits_.keepAliveRequests; left > 0 && !closed; --left) {
      if (left != limits_.keepAliveRequests && !WaitForRequest(sock)) break;
      stream.SetDeadline(Clock::now() + limits_.headDeadline);
      ok = process_request(stream, left == 1, closed, [&](httplib::Request&) {
        // The head is in: the body has its own deadline.
        stream.SetDeadline(Clock::now() + limits_.bodyDeadline);
      });
      if (!ok) break;
    }
    Release(address);
  }
  CloseConnection(sock);
  return ok;
}

}  // namespace ravonde::service
