/*
 * Reads a request up to its blank line, records the method, sends the scripted head and then
 * streams filler until stopped. Answer runs on the listener's thread while a test reads the
 * results, hence the mutex and the atomic counter.
 */
#include "support/oversize_server.h"

namespace ravonde::testing {
using std::chrono::milliseconds;

OversizeServer::OversizeServer(Script script) : script_(std::move(script)) {}

std::vector<std::string> OversizeServer::Methods() const {
  std::lock_guard lock(mutex_);
  return methods_;
}

void OversizeServer::Answer(Socket connection) {
  std::string request;
  char buffer[4096];
  // The head may arrive in pieces; after 2 seconds without data, what has come is used.
  while (request.find("\r\n\r\n") == std::string::npos &&
         Ready(connection, false, milliseconds(2000))) {
    long n = ReceiveSome(connection, buffer, sizeof buffer);
    if (n <= 0) return;
    request.append(buffer, static_cast<size_t>(n));
  }
  const std::string method = request.substr(0, request.find(' '));
  {
    std::lock_guard lock(mutex_);
    methods_.push_back(method);
  }
  const std::string head = script_(method) + "\r\nConnection: close\r\n\r\n";
  if (SendSome(connection, head.data(), head.size()) < 0 || method == "HEAD") return;

  const std::string chunk(64 * 1024, 'x');
  // Until the client goes away or the server is destroyed.
  while (!listener_.Stopping()) {
    // The short wait lets a stalled client's connection end soon after Stopping turns true.
    if (!Ready(connection, true, milliseconds(50))) continue;
    long n = SendSome(connection, chunk.data(), chunk.size());
    if (n == 0) continue;
    if (n < 0) return;  // the client went away
    bodyBytesSent_ += n;
  }
}

}  // namespace ravonde::testing
