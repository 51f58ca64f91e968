// GCC 12 warns falsely inside the std::regex compiler when it optimises with the sanitizers
// (maybe-uninitialized in std::function, GCC bug 105562).
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#endif

#include "simulator.h"

#include <algorithm>
#include <cctype>

namespace ravonde::sim {
namespace {

bool EqualsNoCase(std::string_view a, std::string_view b) {
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
           // std::tolower is undefined for negative values, which a plain char above 0x7F may
           // have, hence the casts.
           return std::tolower(static_cast<unsigned char>(x)) ==
                  std::tolower(static_cast<unsigned char>(y));
         });
}

}  // namespace

std::string Network::Address(HostRole role) const {
  return prefix + "." + std::to_string(Info(role).lastOctet);
}

std::string Network::ControlAddress() const {
  return prefix + "." + std::to_string(kControlOctet);
}

// Works in one pass and never decodes its own output: "%2541" gives "%41", not "A". A "%" without
// two hex digits after it is kept as it stands.
std::string UrlDecode(std::string_view text, bool plusIsSpace) {
  auto hex = [](char c) -> int {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
  };
  std::string out;
  for (size_t i = 0; i < text.size(); ++i) {
    char c = text[i];
    // Both digits must lie inside the text: in "%41" the last index is 2 and 0 + 2 < 3 holds,
    // giving 4 * 16 + 1 = 65, "A"; "%4" fails the test and is copied.
    if (c == '%' && i + 2 < text.size() && hex(text[i + 1]) >= 0 && hex(text[i + 2]) >= 0) {
      out.push_back(static_cast<char>(hex(text[i + 1]) * 16 + hex(text[i + 2])));
      i += 2;
    } else if (c == '+' && plusIsSpace) {
      out.push_back(' ');
    } else {
      out.push_back(c);
    }
  }
  return out;
}

// Splits on "&" and "=" before decoding, so an escaped "%26" or "%3D" stays part of its name or
// value. For "a=1&b=x%26y" and the name "b", the first pair is skipped and the second gives "x&y".
std::optional<std::string> FindParam(std::string_view query, std::string_view name) {
  while (!query.empty()) {
    size_t amp = query.find('&');
    std::string_view pair = query.substr(0, amp);
    size_t eq = pair.find('=');
    if (UrlDecode(pair.substr(0, eq), true) == name) {
      // A parameter without "=" counts as present with an empty value; only the first "="
      // separates, so "a=b=c" gives "b=c".
      return eq == std::string_view::npos ? "" : UrlDecode(pair.substr(eq + 1), true);
    }
    if (amp == std::string_view::npos) break;
    query.remove_prefix(amp + 1);
  }
  return std::nullopt;
}

std::string Exchange::Query(std::string_view name) const {
  // An absent parameter and an empty one both give "" here; HasQuery tells them apart.
  return FindParam(query, name).value_or("");
}

bool Exchange::HasQuery(std::string_view name) const {
  return FindParam(query, name).has_value();
}

std::string Exchange::Form(std::string_view name) const {
  return FindParam(request.body, name).value_or("");
}

void Exchange::Reply(int status, const std::string& body, const std::string& contentType) {
  response.status = status;
  response.set_content(body, contentType);
}

void Exchange::Html(const std::string& utf8) {
  Reply(200, utf8, "text/html; charset=utf-8");
}

void Exchange::Json(const nlohmann::ordered_json& value) {
  Reply(200, value.dump(), "application/json; charset=utf-8");
}

void Exchange::Redirect(int status, const std::string& location) {
  response.status = status;
  response.set_header("Location", location);
}

void Exchange::Drop() {
  response.status = 200;
  // The reply announces 1024 bytes, but the provider fails on its first call without writing any,
  // so the client is left with an unfinished body.
  response.set_content_provider(1024, "text/plain",
                                [](size_t, size_t, httplib::DataSink&) { return false; });
}

void Router::Get(std::optional<HostRole> role, const std::string& path, Handler handler) {
  Add("GET", role, path, std::move(handler));
}

void Router::Post(std::optional<HostRole> role, const std::string& path, Handler handler) {
  Add("POST", role, path, std::move(handler));
}

void Router::Add(const std::string& method, std::optional<HostRole> role, const std::string& path,
                 Handler handler) {
  // The expression is compiled once, at registration; a malformed path throws std::regex_error
  // here and not while a request is served.
  routes_.push_back({method, role, std::regex(path), std::move(handler)});
}

void Router::AddFilter(std::optional<HostRole> role, const std::string& path, Filter filter) {
  filters_.push_back({role, std::regex(path), std::move(filter)});
}

// Filters and routes are tried in the order they were added. A filter that returns false passes
// the request on, possibly after changing the exchange; the first matching route ends the search,
// so a specific path must be added before a broader one that also matches it. It takes no lock,
// which is why both lists must be complete before serving starts.
bool Router::Dispatch(Exchange& exchange) const {
  auto roleMatches = [&](const std::optional<HostRole>& role) {
    return !role || *role == exchange.role;
  };
  for (const FilterEntry& f : filters_) {
    if (roleMatches(f.role) && std::regex_match(exchange.path, f.path) && f.filter(exchange)) {
      return true;
    }
  }
  // HEAD is looked up as GET, so a route added with the method "HEAD" would never match.
  std::string method = exchange.request.method == "HEAD" ? "GET" : exchange.request.method;
  for (const Route& r : routes_) {
    if ((r.method == "*" || r.method == method) && roleMatches(r.role) &&
        std::regex_match(exchange.path, r.path)) {
      r.handler(exchange);
      return true;
    }
  }
  return false;
}

Area& Simulator::AddArea(std::unique_ptr<Area> area) {
  areas_.push_back(std::move(area));
  // The reference survives later additions: when the vector grows it moves the pointers, not the
  // areas.
  return *areas_.back();
}

std::string Simulator::Host(HostRole role, std::string_view scheme) const {
  int port = network_.Port(scheme);
  // Any scheme other than "https" is treated as plain HTTP, as in Network::Port. Port 443 for
  // https gives the bare address, while 8443 gives the address followed by ":8443".
  bool defaultPort = (scheme == "https" && port == 443) || (scheme != "https" && port == 80);
  std::string host = network_.Address(role);
  return defaultPort ? host : host + ":" + std::to_string(port);
}

std::string Simulator::Url(HostRole role, std::string_view scheme,
                           std::string_view pathAndQuery) const {
  return std::string(scheme) + "://" + Host(role, scheme) + std::string(pathAndQuery);
}

// Server worker threads may run this at the same time for different requests; the log, scripts and
// scenarios each do their own locking, while area state is left to the areas.
void Simulator::Handle(HostRole role, const std::string& scheme, const httplib::Request& request,
                       httplib::Response& response) {
  const std::string& target = request.target;
  // Only the first "?" separates: "/a?b=1?c" gives the path "/a" and the query "b=1?c". Without
  // one, the path is the whole target.
  size_t mark = target.find('?');
  std::string path = target.substr(0, mark);
  std::string query = mark == std::string::npos ? "" : target.substr(mark + 1);

  LoggedRequest entry{
      std::string(Info(role).name), scheme, request.method, path, query, {}, request.body};
  for (const auto& [name, value] : request.headers) {
    // The server library adds these itself; they were not sent.
    if (name == "REMOTE_ADDR" || name == "REMOTE_PORT" || name == "LOCAL_ADDR" ||
        name == "LOCAL_PORT") {
      continue;
    }
    entry.headers.emplace_back(name, value);
  }
  // Logged before anything answers, so requests that are later dropped, delayed or answered with
  // 404 appear too.
  log_.Add(std::move(entry));

  Exchange exchange{request, response, role, scheme, path, query, *this};
  // Next has already moved the script on when the delay starts, so a parallel request to the same
  // path gets the following reply. A scripted reply also bypasses every filter and route.
  if (std::optional<ScriptedReply> reply = scripts_.Next(role, path)) {
    // When the simulator stops during the wait, the handler returns at once and leaves the
    // response as it was.
    if (reply->delayMs > 0 && !Sleep(std::chrono::milliseconds(reply->delayMs))) return;
    if (reply->drop) {
      exchange.Drop();
      return;
    }
    std::string contentType = "text/plain; charset=utf-8";
    for (const auto& [name, value] : reply->headers) {
      // Reply sets the content type itself, so a scripted one is held back and passed to it
      // instead of being added as another header.
      if (EqualsNoCase(name, "Content-Type")) {
        contentType = value;
      } else {
        response.set_header(name, value);
      }
    }
    exchange.Reply(reply->status, reply->body, contentType);
    return;
  }
  if (!router_.Dispatch(exchange)) exchange.Reply(404, "not found");
}

// Registered scenarios, routes, filters and the network stay. Scenario callbacks are not called on
// the way out, so state that they set in an area must be undone by that area's Reset.
void Simulator::Reset() {
  scenarios_.Reset();
  scripts_.Reset();
  log_.Clear();
  for (auto& area : areas_) area->Reset();
}

bool Simulator::Sleep(std::chrono::milliseconds duration) {
  std::unique_lock lock(stopMutex_);
  // The predicate covers spurious wake-ups and a stop that came before the wait. The wait releases
  // the mutex, so several requests can sleep together.
  return !stopSignal_.wait_for(lock, duration, [this] { return stopping_; });
}

void Simulator::BeginStop() {
  {
    std::lock_guard lock(stopMutex_);
    // Set under the mutex so that a sleeper cannot miss the signal between checking the flag and
    // starting to wait. Nothing sets it back, Reset included: every later Sleep returns false at
    // once.
    stopping_ = true;
  }
  stopSignal_.notify_all();
}

}  // namespace ravonde::sim
