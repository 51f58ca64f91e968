#include "support/scripted_server.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <stdexcept>

namespace ravonde::testing {
namespace {

// A TCP socket bound to a free loopback port; the port in port.
int BoundLoopbackSocket(int& port) {
  int fd = socket(AF_INET, SOCK_STREAM, 0);
  if (fd < 0) throw std::runtime_error("socket failed");
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t size = sizeof address;
  if (bind(fd, reinterpret_cast<sockaddr*>(&address), size) != 0 ||
      getsockname(fd, reinterpret_cast<sockaddr*>(&address), &size) != 0) {
    close(fd);
    throw std::runtime_error("bind failed");
  }
  port = ntohs(address.sin_port);
  return fd;
}

}  // namespace

ScriptedServer::ScriptedServer(std::function<Reply(const Request&)> script)
    : script_(std::move(script)) {
  server_.Post(R"(/.*)", [this](const httplib::Request& req, httplib::Response& res) {
    Request recorded{req.method, req.path, req.headers, req.body, req.remote_port};
    {
      std::lock_guard lock(mutex_);
      requests_.push_back(recorded);
    }
    Reply reply = script_(recorded);
    res.status = reply.status;
    res.set_content(reply.body, "text/plain");
  });
  port_ = server_.bind_to_any_port("127.0.0.1");
  if (port_ <= 0) throw std::runtime_error("cannot listen on loopback");
  thread_ = std::thread([this] { server_.listen_after_bind(); });
  // stop() does nothing before the accept loop runs.
  for (int i = 0; i < 5000 && !server_.is_running(); ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
}

ScriptedServer::~ScriptedServer() {
  server_.stop();
  thread_.join();
}

std::vector<ScriptedServer::Request> ScriptedServer::Requests() {
  std::lock_guard lock(mutex_);
  return requests_;
}

int UnusedLoopbackPort() {
  int port = 0;
  close(BoundLoopbackSocket(port));
  return port;
}

SilentListener::SilentListener() {
  fd_ = BoundLoopbackSocket(port_);
  if (listen(fd_, 8) != 0) {
    close(fd_);
    throw std::runtime_error("listen failed");
  }
}

SilentListener::~SilentListener() {
  close(fd_);
}

}  // namespace ravonde::testing
