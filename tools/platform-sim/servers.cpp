#include "servers.h"

#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>

#include <cerrno>
#include <chrono>

namespace ravonde::sim {
namespace {

// A few workers a host: requests come one at a time from a test, a handful from a browser.
constexpr size_t kWorkersPerServer = 6;

// The library's default also sets SO_REUSEPORT, which lets a second simulator bind the same
// addresses and share their connections; without it a taken network fails to bind. The accepted
// connections inherit TCP_NODELAY, as web servers set it on kept connections: without it a reply
// written in two parts waits for the client's delayed acknowledgement on every request after the
// first.
void ExclusiveAddress(httplib::Server& server) {
  server.set_socket_options([](socket_t sock) {
    int yes = 1;
    setsockopt(sock, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
    setsockopt(sock, IPPROTO_TCP, TCP_NODELAY, &yes, sizeof yes);
  });
}

void Configure(httplib::Server& server, Simulator& sim, HostRole role, const std::string& scheme) {
  ExclusiveAddress(server);
  server.new_task_queue = [] { return new httplib::ThreadPool(kWorkersPerServer); };
  server.set_keep_alive_timeout(2);
  auto handle = [&sim, role, scheme](const httplib::Request& request, httplib::Response& response) {
    sim.Handle(role, scheme, request, response);
  };
  server.Get(".*", handle);
  server.Post(".*", handle);
}

}  // namespace

Servers::~Servers() {
  Stop();
}

bool Servers::Bind(Simulator& sim, const Network& network, X509* certificate, EVP_PKEY* key,
                   int& bindError) {
  auto bind = [&](std::unique_ptr<httplib::Server> server, const std::string& address, int port) {
    errno = 0;
    if (!server->is_valid() || !server->bind_to_port(address, port)) {
      bindError = errno;
      return false;
    }
    servers_.push_back(std::move(server));
    return true;
  };
  for (const HostRoleInfo& info : kHostRoles) {
    std::string address = network.Address(info.role);
    auto plain = std::make_unique<httplib::Server>();
    Configure(*plain, sim, info.role, "http");
    if (!bind(std::move(plain), address, network.httpPort)) return false;
    auto secure = std::make_unique<httplib::SSLServer>(certificate, key);
    Configure(*secure, sim, info.role, "https");
    if (!bind(std::move(secure), address, network.httpsPort)) return false;
  }
  auto control = std::make_unique<httplib::Server>();
  ExclusiveAddress(*control);
  control->new_task_queue = [] { return new httplib::ThreadPool(2); };
  AddControlRoutes(*control, sim);
  return bind(std::move(control), network.ControlAddress(), network.httpPort);
}

void Servers::Run() {
  for (auto& server : servers_) {
    threads_.emplace_back([s = server.get()] { s->listen_after_bind(); });
  }
}

void Servers::Stop() {
  // A server lets go of its socket only once it listens: start the ones that do not yet, and
  // wait until each listens before stopping it, or it would go on listening.
  for (size_t i = threads_.size(); i < servers_.size(); ++i) {
    threads_.emplace_back([s = servers_[i].get()] { s->listen_after_bind(); });
  }
  for (auto& server : servers_) {
    for (int i = 0; i < 2000 && !server->is_running(); ++i) {
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    server->stop();
  }
  for (auto& thread : threads_) thread.join();
  threads_.clear();
  servers_.clear();
}

}  // namespace ravonde::sim
