#include "support/oversize_server.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <stdexcept>

namespace ravonde::testing {
namespace {

// Ready also when the peer is gone: the next call then tells so.
bool Ready(int fd, short events, int ms) {
  pollfd p{fd, events, 0};
  return poll(&p, 1, ms) > 0;
}

}  // namespace

OversizeServer::OversizeServer(Script script) : script_(std::move(script)) {
  listener_ = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t size = sizeof address;
  if (listener_ < 0 || bind(listener_, reinterpret_cast<sockaddr*>(&address), size) != 0 ||
      listen(listener_, 8) != 0 ||
      getsockname(listener_, reinterpret_cast<sockaddr*>(&address), &size) != 0) {
    if (listener_ >= 0) close(listener_);
    throw std::runtime_error("OversizeServer: cannot listen");
  }
  port_ = ntohs(address.sin_port);
  thread_ = std::thread([this] { Serve(); });
}

OversizeServer::~OversizeServer() {
  stop_ = true;
  thread_.join();
  close(listener_);
}

std::vector<std::string> OversizeServer::Methods() const {
  std::lock_guard lock(mutex_);
  return methods_;
}

void OversizeServer::Serve() {
  while (!stop_) {
    if (!Ready(listener_, POLLIN, 50)) continue;
    int connection = accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
    if (connection < 0) continue;
    Answer(connection);
    close(connection);
  }
}

void OversizeServer::Answer(int connection) {
  std::string request;
  char buffer[4096];
  while (request.find("\r\n\r\n") == std::string::npos && Ready(connection, POLLIN, 2000)) {
    ssize_t n = recv(connection, buffer, sizeof buffer, 0);
    if (n <= 0) return;
    request.append(buffer, static_cast<size_t>(n));
  }
  const std::string method = request.substr(0, request.find(' '));
  {
    std::lock_guard lock(mutex_);
    methods_.push_back(method);
  }
  const std::string head = script_(method) + "\r\nConnection: close\r\n\r\n";
  if (send(connection, head.data(), head.size(), MSG_NOSIGNAL) < 0 || method == "HEAD") return;

  const std::string chunk(64 * 1024, 'x');
  while (!stop_) {
    if (!Ready(connection, POLLOUT, 50)) continue;
    ssize_t n = send(connection, chunk.data(), chunk.size(), MSG_NOSIGNAL | MSG_DONTWAIT);
    if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) continue;
    if (n <= 0) return;  // the client went away
    bodyBytesSent_ += n;
  }
}

}  // namespace ravonde::testing
