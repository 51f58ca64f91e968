#include "support/raw_http_capture.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdlib>
#include <stdexcept>

namespace ravonde::testing {
namespace {

// Waits up to ms for fd to become readable.
bool Readable(int fd, int ms) {
  pollfd p{fd, POLLIN, 0};
  return poll(&p, 1, ms) > 0;
}

size_t ContentLength(const std::string& head) {
  std::string lower;
  for (char c : head)
    lower.push_back(static_cast<char>(std::tolower(static_cast<unsigned char>(c))));
  size_t at = lower.find("\r\ncontent-length:");
  return at == std::string::npos ? 0 : std::strtoul(head.c_str() + at + 17, nullptr, 10);
}

}  // namespace

RawHttpCapture::RawHttpCapture(std::string replyBody) : reply_(std::move(replyBody)) {
  listener_ = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t size = sizeof address;
  if (listener_ < 0 || bind(listener_, reinterpret_cast<sockaddr*>(&address), size) != 0 ||
      listen(listener_, 8) != 0 ||
      getsockname(listener_, reinterpret_cast<sockaddr*>(&address), &size) != 0) {
    if (listener_ >= 0) close(listener_);
    throw std::runtime_error("RawHttpCapture: cannot listen");
  }
  port_ = ntohs(address.sin_port);
  thread_ = std::thread([this] { Serve(); });
}

RawHttpCapture::~RawHttpCapture() {
  stop_ = true;
  thread_.join();
  close(listener_);
}

std::string RawHttpCapture::Address() const {
  return "127.0.0.1:" + std::to_string(port_);
}

std::vector<std::string> RawHttpCapture::Requests() const {
  std::lock_guard lock(mutex_);
  return requests_;
}

void RawHttpCapture::Serve() {
  while (!stop_) {
    if (!Readable(listener_, 50)) continue;
    int connection = accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
    if (connection < 0) continue;
    Answer(connection);
    close(connection);
  }
}

void RawHttpCapture::Answer(int connection) {
  std::string request;
  char buffer[4096];
  size_t headEnd = std::string::npos;
  // A request that stalls for a second is taken as it is.
  while (Readable(connection, 1000)) {
    ssize_t n = recv(connection, buffer, sizeof buffer, 0);
    if (n <= 0) break;
    request.append(buffer, static_cast<size_t>(n));
    if (headEnd == std::string::npos) headEnd = request.find("\r\n\r\n");
    if (headEnd != std::string::npos &&
        request.size() >= headEnd + 4 + ContentLength(request.substr(0, headEnd))) {
      break;
    }
  }
  {
    std::lock_guard lock(mutex_);
    requests_.push_back(request);
  }
  std::string reply = "HTTP/1.1 200 OK\r\nContent-Type: text/plain\r\nContent-Length: " +
                      std::to_string(reply_.size()) + "\r\nConnection: close\r\n\r\n" + reply_;
  send(connection, reply.data(), reply.size(), MSG_NOSIGNAL);
}

}  // namespace ravonde::testing
