#pragma once

#include <memory>

#include "http/http_request.h"

namespace ravonde {

class HttpClient;

// The program's HTTP connections, one pool per context: connections stay open per host between
// requests (at most kMaxIdleClients clients' worth, each up to libcurl's five), and DNS answers
// and TLS sessions are shared by every request. Each request keeps its own bounds, CA bundle and
// time-outs: a kept connection or TLS session serves only a request whose TLS settings match
// the ones it was made with. Safe to use from any number of threads at once.
class HttpPool {
 public:
  static constexpr size_t kMaxIdleClients = 8;

  HttpPool();
  ~HttpPool();
  HttpPool(const HttpPool&) = delete;
  HttpPool& operator=(const HttpPool&) = delete;

  struct State;

 private:
  friend class HttpClient;
  friend HttpResult Perform(const HttpRequest& request, HttpPool& pool);
  friend HttpResult Perform(const HttpRequest& request, HttpClient& client);

  std::unique_ptr<State> state_;
};

// A client of the pool for requests sent one after another by one thread at a time: its own
// connection carries over from one request to the next, and so do the cookies it received once
// keepCookies has turned its cookie engine on. No other option carries over. The pool outlives
// its clients.
class HttpClient {
 public:
  explicit HttpClient(HttpPool& pool);
  // A client that never kept cookies leaves its connections to the pool.
  ~HttpClient();
  HttpClient(const HttpClient&) = delete;
  HttpClient& operator=(const HttpClient&) = delete;

 private:
  friend HttpResult Perform(const HttpRequest& request, HttpClient& client);
  struct Handle;

  HttpPool& pool_;
  std::unique_ptr<Handle> handle_;
};

// A request on a connection of the pool (see Perform(const HttpRequest&) for what every request
// gets). A request with keepCookies runs on a client of its own, so that no cookie outlives it.
HttpResult Perform(const HttpRequest& request, HttpPool& pool);
// A request on the client's connection.
HttpResult Perform(const HttpRequest& request, HttpClient& client);

}  // namespace ravonde
