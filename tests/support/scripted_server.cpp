/*
 * Runs an HTTP server on its own thread and passes each POST to the test's script. Handlers record
 * requests under the mutex, from which Requests copies them. The port is bound before the thread
 * starts, so host() is valid once the constructor returns.
 */
#include "support/scripted_server.h"

#include <chrono>
#include <stdexcept>

namespace ravonde::testing {

ScriptedServer::ScriptedServer(std::function<Reply(const Request&)> script)
    : script_(std::move(script)) {
  server_.Post(R"(/.*)", [this](const httplib::Request& req, httplib::Response& res) {
    Request recorded{req.method, req.path, req.headers, req.body, req.remote_port};
    {
      std::lock_guard lock(mutex_);
      requests_.push_back(recorded);
    }
    // Called without the mutex, so a script may itself call Requests().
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
  CloseSocket(LoopbackSocket(port, 0));
  return port;
}

// port_ is declared before socket_, so its initial 0 is in place before LoopbackSocket uses it.
SilentListener::SilentListener() : socket_(LoopbackSocket(port_, 8)) {}

SilentListener::~SilentListener() {
  CloseSocket(socket_);
}

}  // namespace ravonde::testing
