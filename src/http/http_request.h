#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "http/http_timeouts.h"

namespace ravonde {

// What an ordinary reply may weigh; callers that expect more or less say so in maxBody.
inline constexpr int64_t kDefaultMaxBody = 8 << 20;

struct HttpResult;

// Why a transfer did not complete, in the client's own terms: callers never see the library's
// codes.
enum class HttpError {
  kNone,                 // completed, whatever the status
  kUnsupportedProtocol,  // not http or https, redirects included
  kResolve,              // the host's name (or the proxy's) was not found
  kConnect,              // no connection
  kTls,                  // the handshake or the certificate's verification failed
  kTimedOut,             // a bound of HttpTimeouts ended it
  kTooLarge,             // the body went beyond maxBody
  kStopped,              // a callback of the request ended it
  kSetup,                // the client could not be made or set up
  kNetwork,              // anything else on the way: cut off, reset, malformed reply
};

enum class HttpMethod { kGet, kPost, kHead };

struct HttpRequest {
  std::string url;
  HttpMethod method = HttpMethod::kGet;
  // Sent in this order after the library's own (Host, User-Agent, Referer, ...). "Name;" sends
  // the header with an empty value, "Name:" drops one the library would add.
  std::vector<std::string> headers;
  std::string body;  // of a POST
  std::string userAgent;
  std::string referer;
  std::string range;  // "first-last" for a byte-range request
  bool followRedirects = false;
  long maxRedirects = 20;
  bool direct = false;       // no proxy, whatever the environment says
  bool http1 = false;        // HTTP/1.1 even where HTTP/2 could be negotiated
  bool keepCookies = false;  // send back the cookies the handle received (see Perform)
  HttpTimeouts timeouts;
  // The CA bundle that TLS is verified against (the settings' caBundle); empty: the system's
  // trusted roots. Verification itself is never off.
  std::string caBundle;
  // The most body bytes taken, streamed or not: a reply that announces or sends more ends the
  // transfer with HttpError::kTooLarge, so that no host can make the caller hold an endless
  // body.
  int64_t maxBody = kDefaultMaxBody;

  // Streaming, for bodies the caller keeps itself. onResponse runs once the final reply's
  // status and headers are in, before its first body byte (not for a reply without a body);
  // onBody then takes the body in place of HttpResult::body; onProgress is told the bytes
  // received so far. Any of them returning false ends the transfer.
  std::function<bool(const HttpResult& head)> onResponse;
  std::function<bool(std::string_view bytes)> onBody;
  std::function<bool(int64_t received)> onProgress;
};

struct HttpResult {
  HttpError code = HttpError::kNone;
  std::string error;       // the library's account of a failed transfer, or of a refused body
  long status = 0;         // 0 when no reply came
  std::string statusLine;  // "HTTP/1.1 404 Not Found"
  // The header lines of the last reply, values trimmed, in the order they came.
  std::vector<std::pair<std::string, std::string>> headers;
  std::string body;
  // The Location of a redirect not followed: as sent when it names a scheme, else made absolute
  // against the address that sent it.
  std::optional<std::string> location;
  std::string finalUrl;
  int64_t contentLength = -1;  // -1: not told

  bool Completed() const { return code == HttpError::kNone; }
  // The first header of that name, any case.
  std::optional<std::string> Header(std::string_view name) const;
};

// Why a transfer gave no usable reply, for a person: "DNS: ...", "connect: ...", "TLS: ...",
// "time-out: ...", "HTTP status N (status line)" or "network: ..."; empty for a 2xx reply.
std::string DescribeFailure(const HttpResult& result);
// The failure that a call of several attempts names: the attempt's, unless the call's own
// deadline had cut that attempt short and it timed out, which tells less than the failure before.
std::string NextFailure(const std::string& before, const HttpResult& attempt, bool cutShort);

// Every request of the core goes through here, so that each one is bounded (HttpTimeouts) and
// takes no more body than maxBody, fetches nothing but http and https (redirects included),
// verifies TLS against the request's CA bundle (the system's roots when none is set) and
// never raises signals. A carriage return or line feed in a header, user agent or referer is
// dropped, so that no value can end its line early.
//
// This one runs on a connection of its own, closed after it: for callers without a context.
// The program's requests go through the context's pool (http/http_pool.h), which keeps
// connections between them.
HttpResult Perform(const HttpRequest& request);

}  // namespace ravonde
