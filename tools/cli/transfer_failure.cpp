/*
 * Finds a reason for a failed transfer by sending one more request and sorting its libcurl result
 * into a short prefixed text, and reads the time limit of calls from the command line. The attempt
 * time-out links the two: the option can lower it, and the extra request is bounded by the value
 * in its client's limits.
 */
#include "transfer_failure.h"

#include <algorithm>
#include <charconv>
#include <chrono>

#include "alimama/alimama.h"
#include "alimama/platform_request.h"
#include "base/build_settings.h"
#include "cli.h"
#include "http/http_request.h"

namespace ravonde::cli {

// The answer describes this new request, not the earlier one: a fault that has passed in between
// gives an empty text.
std::string TransferFailure(const TAlimama& client, const std::string& url) {
  const PlatformRequestLimits& limits = client.RequestLimits;
  HttpRequest request;
  request.url = url;
  request.caBundle = client.context().settings.caBundle;
  request.userAgent = kPlatformUserAgent;
  request.followRedirects = true;
  request.maxRedirects = 30;
  request.timeouts.whole = limits.attemptTimeout;
  // Connecting may not take longer than the whole request is allowed to.
  request.timeouts.connect = std::min(request.timeouts.connect, limits.attemptTimeout);
  const HttpResult result = Perform(request);
  switch (result.code) {
    case CURLE_OK:
      // Redirects are followed, so a 3xx status that still arrives here counts as a failure like
      // 4xx and 5xx.
      if (result.status >= 200 && result.status < 300) return {};
      return "HTTP status " + std::to_string(result.status) +
             (result.statusLine.empty() ? "" : " (" + result.statusLine + ")");
    case CURLE_COULDNT_RESOLVE_HOST:
    case CURLE_COULDNT_RESOLVE_PROXY:
      return "DNS: " + result.error;
    case CURLE_COULDNT_CONNECT:
      return "connect: " + result.error;
    case CURLE_OPERATION_TIMEDOUT:
      return "time-out: " + result.error;
    case CURLE_SSL_CONNECT_ERROR:
    case CURLE_PEER_FAILED_VERIFICATION:
    case CURLE_SSL_CERTPROBLEM:
    case CURLE_SSL_CIPHER:
    case CURLE_SSL_CACERT_BADFILE:
    case CURLE_SSL_ENGINE_NOTFOUND:
    case CURLE_SSL_ENGINE_SETFAILED:
    case CURLE_SSL_ISSUER_ERROR:
    case CURLE_SSL_PINNEDPUBKEYNOTMATCH:
    case CURLE_SSL_INVALIDCERTSTATUS:
    case CURLE_SSL_CRL_BADFILE:
    case CURLE_USE_SSL_FAILED:
      return "TLS: " + result.error;
    default:
      return "network: " + result.error;
  }
}

void TakeTimeout(std::vector<std::string>& args, PlatformRequestLimits& limits) {
  const std::string text = TakeOption(args, "--timeout", "");
  if (text.empty()) return;
  long long ms = 0;
  auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), ms);
  // The end pointer must reach the end of the text: "1.5" stops at the point and is refused, as
  // are a leading space or plus sign.
  if (error != std::errc() || end != text.data() + text.size() || ms < 1 || ms > 600000) {
    throw UsageError("--timeout must be a whole number of milliseconds from 1 to 600000: " + text);
  }
  limits.totalTime = std::chrono::milliseconds(ms);
  // With --timeout 600000 an attempt keeps its shorter limit, and only the total grows.
  limits.attemptTimeout = std::min(limits.attemptTimeout, limits.totalTime);
}

}  // namespace ravonde::cli
