#pragma once

#include <httplib.h>

#include <chrono>
#include <map>
#include <mutex>
#include <string>

namespace ravonde::service {

// Limits that keep slow or greedy clients from holding the workers that others need.
struct ConnectionLimits {
  // The request line and headers must have arrived this long after the request began.
  std::chrono::milliseconds headDeadline{5000};
  // The body must have arrived this long after the head.
  std::chrono::milliseconds bodyDeadline{15000};
  std::chrono::milliseconds readTimeout{3000};
  std::chrono::milliseconds writeTimeout{5000};
  std::chrono::milliseconds keepAliveTimeout{2000};
  size_t keepAliveRequests = 5;
  // Connections one client address may have open at a time; more are refused with 503.
  size_t perAddress = 96;
};

// The HTTP server with deadlines on the request head and body, a bound on connections per client
// address, and the system's full listen queue. Handlers and options are those of httplib.
class GuardedServer : public httplib::Server {
 public:
  explicit GuardedServer(ConnectionLimits limits) : limits_(limits) {}
  // After binding: lets the system queue as many connections as it allows (SOMAXCONN).
  void WidenListenQueue();

 private:
  bool process_and_close_socket(socket_t sock) override;
  bool Admit(const std::string& address);
  void Release(const std::string& address);
  bool WaitForRequest(socket_t sock);

  const ConnectionLimits limits_;
  std::mutex lock_;
  std::map<std::string, size_t> open_;
};

}  // namespace ravonde::service
