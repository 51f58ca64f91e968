#pragma once

#include <chrono>
#include <optional>
#include <string>

#include "base/json.h"
#include "http/retry_policy.h"

namespace ravonde {

class TAlimama;
struct BuildSettings;
struct Context;

// Every exchange with the platform's web endpoints goes through PlatformRequest, in the name of a
// client (its context, its limits and, for the account's cookie, its sign-out). It makes each
// request look like one from the publisher's own web page: the session's anti-forgery token
// taken from the cookie and a millisecond stamp are added, browser headers and the cookie are
// sent, and redirects are followed here, not by the HTTP library, so that two of them can be
// recognised:
// - a 302 to the portal's login page: the session has ended. The call ends with an empty reply
//   and, when the cookie is the account's and the client's OnLogouted is bound, the account is
//   signed out and OnLogouted runs once;
// - a 302 to the media host's account-limit page: the user is told in an error box and, on OK,
//   the publisher home page opens in the browser; the reply is empty.
// Any other 302 is followed with its Location unchanged (a relative one is resolved against the
// current address), at most 30 times: the call ends empty after the 31st redirect.
//
// Bounds, so that no call waits forever on a host that is down or silent:
// - each attempt (connect, send, whole reply) ends after attemptTimeout, 10 s, the read time-out
//   of a request; the platform's replies are small;
// - a failed attempt (a status other than 2xx and 302 — a 301 included —, a time-out, a network
//   or TLS error) is retried with the same address, until maxFailedAttempts, 3, have failed in
//   this call. The pauses between them back off (see Retry): a host that is down is not
//   hammered, and one that had a moment's trouble gets its chance again;
// - the whole call, redirects and retries included, ends after totalTime, 30 s.
// Reaching a bound gives an empty reply.
//
// Only http and https addresses are fetched. TLS is always verified: against the CA bundle of
// the settings when one is set, else against the system's trusted roots.
// The browser that every request to the platform's hosts presents itself as.
inline constexpr const char* kPlatformUserAgent =
    "Mozilla/5.0 (Windows NT 10.0; WOW64) AppleWebKit/537.36 (KHTML, like Gecko) "
    "Chrome/42.0.2311.154 Safari/537.36 LBBROWSER";

struct PlatformRequestLimits {
  std::chrono::milliseconds attemptTimeout{10000};
  int maxFailedAttempts = 3;
  std::chrono::milliseconds retryPause{500};  // the first pause; later ones double up to 4 s
  std::chrono::milliseconds totalTime{30000};

  // The retry policy of one call (or one link walk) under these limits.
  RetryPolicy Retry() const;
};

// Whose cookie a request sends.
enum class PlatformCookie {
  kOther,    // none, or one that belongs to no account of the client
  kAccount,  // the client's account cookie: a session-ended reply signs the account out
};

// GET when form is empty, else POST with form (already encoded) as body. cookie is sent as it
// is. The reply is the body of the 2xx reply converted from UTF-8 to ANSI text, or empty. On the
// user-interface thread the client's windows keep painting while the request waits.
std::string PlatformRequest(TAlimama& client, const std::string& url, const std::string& cookie,
                            const std::string& form, PlatformCookie kind = PlatformCookie::kOther);
// The same request, giving the body of the 2xx reply as it came (the platform's JSON is UTF-8),
// or empty: what a JSON reader takes, with nothing lost to the ANSI code page on the way.
std::string PlatformRequestBytes(TAlimama& client, const std::string& url,
                                 const std::string& cookie, const std::string& form,
                                 PlatformCookie kind = PlatformCookie::kOther);

// "http://" + the publisher host + pathAndQuery.
std::string PublisherAddress(const BuildSettings& settings, const std::string& pathAndQuery);

// Unwraps the platform's JSON envelope {"ok": true, "data": ...} of an ANSI reply. Gives the
// "data" of a successful envelope; the whole envelope when "data" is an array (the caller reads
// it); an empty object for a reply that is no JSON, or for a successful one without "data"; and
// {"ok": false} when "ok" is missing or not true. An envelope that is not ok is a fatal step
// (reported as genJSON whatever reportErrors says), and so is a missing "data" when reportErrors
// is set. Text members of the result are UTF-8, as ReadJson gives them (read them with
// JsonText).
Json ParseReply(const Context& context, const std::string& text, bool reportErrors);
// The JSON of a reply's bytes; bytes that are not UTF-8 are read as "?", as in the ANSI reply.
std::optional<Json> ReadReplyJson(const std::string& bytes);
// ParseReply of a reply's bytes, as PlatformRequestBytes gives them.
Json ParseReplyBytes(const Context& context, const std::string& bytes, bool reportErrors);

// The "t" stamp of a request: the whole milliseconds since 1899-12-30 00:00 of the local date and
// time now (not a Unix time).
std::string PlatformStamp();

// The value of the "_tb_token_" pair of a cookie; empty when the cookie has none or when the
// pair is the last one and has no ";" after it.
std::string CookieToken(const std::string& cookie);

}  // namespace ravonde
