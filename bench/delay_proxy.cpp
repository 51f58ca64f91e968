// A loopback proxy for the benchmarks that makes a host seem far away: every turn of a
// connection's client (a request, or a flight of a TLS handshake) waits a fixed time before it is
// passed on, as a round trip of a real network would (tc netem would do it too, but needs root).
//
//   delay-proxy DELAY_MS UPSTREAM [UPSTREAM ...] [--lifetime SECONDS]
//
// Each UPSTREAM is a loopback "address:port"; for each, in order, the proxy listens on a free port
// of 127.0.0.1 and prints "port N" on a line of its own. Connections are forwarded byte for byte
// (TLS included), at most kMaxConnections at a time; the proxy exits after --lifetime seconds
// (default 1800) whatever it is doing.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "support/loopback_socket.h"

namespace {

using ravonde::testing::Socket;
using std::chrono::milliseconds;

constexpr int kMaxConnections = 64;
std::atomic<int> connections{0};

struct Upstream {
  sockaddr_in address{};
  Socket listener = -1;
};

// "127.a.b.c:port" only: the proxy never reaches beyond this machine.
bool ParseLoopback(const std::string& text, sockaddr_in& address) {
  const size_t colon = text.rfind(':');
  if (colon == std::string::npos) return false;
  address.sin_family = AF_INET;
  if (inet_pton(AF_INET, text.substr(0, colon).c_str(), &address.sin_addr) != 1) return false;
  const int port = std::atoi(text.c_str() + colon + 1);
  if (port <= 0 || port > 65535) return false;
  address.sin_port = htons(static_cast<uint16_t>(port));
  return (ntohl(address.sin_addr.s_addr) >> 24) == 127;
}

void NoDelay(Socket s) {
  int yes = 1;
  setsockopt(s, IPPROTO_TCP, TCP_NODELAY, &yes, sizeof yes);
}

bool SendAll(Socket s, const char* data, size_t size) {
  while (size > 0) {
    const ssize_t n = send(s, data, size, MSG_NOSIGNAL);
    if (n <= 0) return false;
    data += n;
    size -= static_cast<size_t>(n);
  }
  return true;
}

// One client connection: the client's bytes wait for the delay at the start of each of its
// turns, the server's go straight back.
struct Link {
  Socket client;
  Socket server;
  milliseconds delay;
  std::atomic<bool> serverSpoke{true};  // the client's first bytes start a turn too

  void ClientToServer() {
    std::vector<char> buffer(64 << 10);
    for (;;) {
      const ssize_t n = recv(client, buffer.data(), buffer.size(), 0);
      if (n <= 0) break;
      if (serverSpoke.exchange(false)) std::this_thread::sleep_for(delay);
      if (!SendAll(server, buffer.data(), static_cast<size_t>(n))) break;
    }
    shutdown(server, SHUT_WR);
  }

  void ServerToClient() {
    std::vector<char> buffer(64 << 10);
    for (;;) {
      const ssize_t n = recv(server, buffer.data(), buffer.size(), 0);
      if (n <= 0) break;
      serverSpoke = true;
      if (!SendAll(client, buffer.data(), static_cast<size_t>(n))) break;
    }
    shutdown(client, SHUT_RDWR);
  }
};

void Serve(Socket client, sockaddr_in upstream, milliseconds delay) {
  const Socket server = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (server < 0 || connect(server, reinterpret_cast<sockaddr*>(&upstream), sizeof upstream) != 0) {
    if (server >= 0) close(server);
    close(client);
    --connections;
    return;
  }
  NoDelay(client);
  NoDelay(server);
  auto link = std::make_shared<Link>();
  link->client = client;
  link->server = server;
  link->delay = delay;
  std::thread back([link] { link->ServerToClient(); });
  link->ClientToServer();
  back.join();
  close(client);
  close(server);
  --connections;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3) {
    std::fprintf(stderr, "usage: delay-proxy DELAY_MS UPSTREAM [UPSTREAM ...] [--lifetime S]\n");
    return 2;
  }
  const milliseconds delay(std::atoi(argv[1]));
  long lifetime = 1800;
  std::vector<Upstream> upstreams;
  for (int i = 2; i < argc; ++i) {
    const std::string arg = argv[i];
    if (arg == "--lifetime" && i + 1 < argc) {
      lifetime = std::atol(argv[++i]);
      continue;
    }
    Upstream upstream;
    if (!ParseLoopback(arg, upstream.address)) {
      std::fprintf(stderr, "delay-proxy: %s is not a loopback address:port\n", arg.c_str());
      return 2;
    }
    upstreams.push_back(upstream);
  }
  for (Upstream& upstream : upstreams) {
    int port = 0;
    upstream.listener = ravonde::testing::LoopbackSocket(port, 64);
    std::printf("port %d\n", port);
  }
  std::fflush(stdout);

  const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(lifetime);
  std::vector<pollfd> waits;
  for (const Upstream& upstream : upstreams) waits.push_back({upstream.listener, POLLIN, 0});
  while (std::chrono::steady_clock::now() < end) {
    if (poll(waits.data(), waits.size(), 200) <= 0) continue;
    for (size_t i = 0; i < waits.size(); ++i) {
      if ((waits[i].revents & POLLIN) == 0) continue;
      const Socket client = ravonde::testing::Accept(upstreams[i].listener);
      if (client < 0) continue;
      if (connections >= kMaxConnections) {
        close(client);
        continue;
      }
      ++connections;
      std::thread(Serve, client, upstreams[i].address, delay).detach();
    }
  }
  // The connections' threads end with the process.
  std::_Exit(0);
}
