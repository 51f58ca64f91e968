#pragma once

#include <httplib.h>
#include <nlohmann/json.hpp>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <regex>
#include <string>
#include <string_view>
#include <vector>

#include "host_roles.h"
#include "request_log.h"
#include "scenarios.h"
#include "scripts.h"

namespace ravonde::sim {

class Simulator;

// Where the simulator listens: one /24 of the loopback network ("127.a.b"), every host role on
// its own address there, plain HTTP on httpPort and HTTPS on httpsPort.
struct Network {
  std::string prefix;
  int httpPort = 80;
  int httpsPort = 443;

  std::string Address(HostRole role) const;
  std::string ControlAddress() const;
  int Port(std::string_view scheme) const { return scheme == "https" ? httpsPort : httpPort; }
};

// One request to a host role, as a route sees it, and the means to answer it.
struct Exchange {
  const httplib::Request& request;
  httplib::Response& response;
  HostRole role;
  std::string scheme;
  std::string path;   // as sent, not decoded
  std::string query;  // as sent, without "?"
  Simulator& sim;

  // The decoded value of the first parameter called name in the query, or in a form body.
  std::string Query(std::string_view name) const;
  std::string Form(std::string_view name) const;
  bool HasQuery(std::string_view name) const;

  void Reply(int status, const std::string& body,
             const std::string& contentType = "text/plain; charset=utf-8");
  void Html(const std::string& utf8);
  void Json(const nlohmann::ordered_json& value);
  void Redirect(int status, const std::string& location);
  // Sends the status line and headers of a 200 reply, then closes the connection mid-body.
  void Drop();
};

// The routes of every host role. Paths are regular expressions matched against the whole path
// as sent (without the query). Filters run first, for the paths they match, and may answer in
// place of the route; routes and filters are added before the simulator starts serving.
class Router {
 public:
  using Handler = std::function<void(Exchange&)>;
  using Filter = std::function<bool(Exchange&)>;  // true: the filter answered
  // Role of a route that every host serves.
  static constexpr std::optional<HostRole> kEveryRole = std::nullopt;

  // GET (and HEAD) and POST routes; method "*" takes both.
  void Get(std::optional<HostRole> role, const std::string& path, Handler handler);
  void Post(std::optional<HostRole> role, const std::string& path, Handler handler);
  void Add(const std::string& method, std::optional<HostRole> role, const std::string& path,
           Handler handler);
  void AddFilter(std::optional<HostRole> role, const std::string& path, Filter filter);

  // False when no route takes the request.
  bool Dispatch(Exchange& exchange) const;

 private:
  struct Route {
    std::string method;
    std::optional<HostRole> role;
    std::regex path;
    Handler handler;
  };
  struct FilterEntry {
    std::optional<HostRole> role;
    std::regex path;
    Filter filter;
  };
  std::vector<Route> routes_;
  std::vector<FilterEntry> filters_;
};

// State of an area of routes that scenarios and requests change; Reset brings it back to the
// start (between tests).
class Area {
 public:
  virtual ~Area() = default;
  virtual void Reset() = 0;
};

class Simulator {
 public:
  Router& router() { return router_; }
  Scenarios& scenarios() { return scenarios_; }
  Scripts& scripts() { return scripts_; }
  RequestLog& log() { return log_; }
  const Network& network() const { return network_; }
  void SetNetwork(Network network) { network_ = std::move(network); }

  // Keeps an area's state for the simulator's lifetime and resets it with the others.
  Area& AddArea(std::unique_ptr<Area> area);

  // The host of a role as the program's settings name it for the scheme: the address, with
  // ":port" when the scheme's port is not its default.
  std::string Host(HostRole role, std::string_view scheme) const;
  std::string Url(HostRole role, std::string_view scheme, std::string_view pathAndQuery) const;

  // Answers one request to a host role: logs it, then a scripted reply, a filter or a route.
  void Handle(HostRole role, const std::string& scheme, const httplib::Request& request,
              httplib::Response& response);

  // Scenarios off, scripts and log cleared, every area back to its start.
  void Reset();

  // Waits, unless the simulator stops first (then false): slow replies never hold up the end.
  bool Sleep(std::chrono::milliseconds duration);
  void BeginStop();

 private:
  Network network_;
  Router router_;
  Scenarios scenarios_;
  Scripts scripts_;
  RequestLog log_;
  std::vector<std::unique_ptr<Area>> areas_;

  std::mutex stopMutex_;
  std::condition_variable stopSignal_;
  bool stopping_ = false;
};

// Decodes %XX escapes and, when plusIsSpace, "+" as a space.
std::string UrlDecode(std::string_view text, bool plusIsSpace);
// The decoded value of the first parameter called name in a query or form text; nullopt when
// there is none.
std::optional<std::string> FindParam(std::string_view query, std::string_view name);

}  // namespace ravonde::sim
