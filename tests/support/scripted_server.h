#pragma once

#include <httplib.h>

#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "support/loopback_socket.h"

namespace ravonde::testing {

// A loopback HTTP server that answers with whatever the test scripts, for replies that the real
// service never sends, and records every request exactly as it arrived.
class ScriptedServer {
 public:
  struct Request {
    std::string method;
    std::string path;
    httplib::Headers headers;
    std::string body;
    int remotePort = 0;
  };
  struct Reply {
    int status = 200;
    std::string body;
  };

  explicit ScriptedServer(std::function<Reply(const Request&)> script);
  ~ScriptedServer();
  ScriptedServer(const ScriptedServer&) = delete;
  ScriptedServer& operator=(const ScriptedServer&) = delete;

  std::string host() const { return "127.0.0.1:" + std::to_string(port_); }
  std::vector<Request> Requests();

 private:
  httplib::Server server_;
  std::function<Reply(const Request&)> script_;
  std::mutex mutex_;
  std::vector<Request> requests_;
  int port_ = 0;
  std::thread thread_;
};

// A loopback port on which nothing listens.
int UnusedLoopbackPort();

// A loopback socket that takes connections into its backlog and never answers them.
class SilentListener {
 public:
  SilentListener();
  ~SilentListener();
  SilentListener(const SilentListener&) = delete;
  SilentListener& operator=(const SilentListener&) = delete;
  std::string host() const { return "127.0.0.1:" + std::to_string(port_); }

 private:
  int port_ = 0;
  Socket socket_;
};

}  // namespace ravonde::testing
