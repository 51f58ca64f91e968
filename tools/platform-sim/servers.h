#pragma once

#include <openssl/evp.h>
#include <openssl/x509.h>

#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "simulator.h"

namespace ravonde::sim {

// The listening servers: for every host role plain HTTP and HTTPS on its address, and the
// control routes on their own address.
class Servers {
 public:
  ~Servers();

  // Binds every server on the network. False when one address cannot be bound, with the system's
  // error number of that bind in bindError (EADDRINUSE: the network is taken).
  bool Bind(Simulator& sim, const Network& network, X509* certificate, EVP_PKEY* key,
            int& bindError);
  // Starts answering, one thread a server.
  void Run();
  void Stop();

 private:
  std::vector<std::unique_ptr<httplib::Server>> servers_;
  std::vector<std::thread> threads_;
};

// The routes of the control address: reset, scenarios, scripts, the request log, shutdown.
void AddControlRoutes(httplib::Server& server, Simulator& sim);

}  // namespace ravonde::sim
