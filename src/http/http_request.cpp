/*
 * Runs one HTTP request on a libcurl easy handle and turns its outcome into an HttpResult.
 * PerformOn resets the handle, sets the options from the request and starts the transfer; the
 * callbacks then fill the result through a shared Transfer and may stop it early. ReadOutcome maps
 * libcurl's code and reads the final status, addresses and length from the handle, so it has to
 * run before the closing reset. The failure texts are built from the finished result.
 */
#include "http/http_request.h"

#include <algorithm>
#include <cctype>

#include "base/text_helpers.h"
#include "http/curl_easy.h"

namespace ravonde {
namespace {

constexpr const char* kWebProtocols = "http,https";

bool EqualNoCase(std::string_view a, std::string_view b) {
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
           return std::tolower(static_cast<unsigned char>(x)) ==
                  std::tolower(static_cast<unsigned char>(y));
         });
}

bool HasScheme(std::string_view address) {
  size_t colon = address.find(':');
  if (colon == std::string_view::npos || colon == 0 ||
      !std::isalpha(static_cast<unsigned char>(address[0]))) {
    return false;
  }
  return std::all_of(address.begin(), address.begin() + colon, [](char c) {
    return std::isalnum(static_cast<unsigned char>(c)) || c == '+' || c == '-' || c == '.';
  });
}

// A line break would end the header early and start another: "a\r\nB: c" becomes "aB: c".
std::string OneLine(std::string text) {
  std::erase_if(text, [](char c) { return c == '\r' || c == '\n'; });
  return text;
}

// The state of one transfer while libcurl runs it.
struct Transfer {
  const HttpRequest& request;
  HttpResult& result;
  CURL* curl;
  // Set at the first call of OnBody, so that the announced size and onResponse are dealt with once
  // per transfer.
  bool headGiven = false;
  int64_t bodyBytes = 0;
  // Tells a refusal for size from a stop by the caller, since libcurl reports both as a write
  // error.
  bool tooLarge = false;
};

std::string TooLargeMessage(int64_t maxBody) {
  return "the reply is larger than " + std::to_string(maxBody) + " bytes";
}

// libcurl hands over one header line per call. "Location: /next" is stored as the pair "Location"
// and "/next"; the blank line that ends the head has no colon and is skipped.
size_t OnHeader(char* data, size_t size, size_t count, void* self) {
  HttpResult& result = static_cast<Transfer*>(self)->result;
  std::string_view line = Trim(std::string_view(data, size * count));
  if (line.size() >= 5 && EqualNoCase(line.substr(0, 5), "HTTP/")) {
    // A new reply (after an interim one or a redirect) starts.
    result.statusLine = line;
    // Without this the headers of a redirect would mix with those of the reply it leads to.
    result.headers.clear();
  } else if (size_t colon = line.find(':'); colon != std::string_view::npos && colon > 0) {
    result.headers.emplace_back(line.substr(0, colon), Trim(line.substr(colon + 1)));
  }
  // Any other count would make libcurl end the transfer.
  return size * count;
}

// Returning fewer bytes than were given ends the transfer with CURLE_WRITE_ERROR; each refusal
// below relies on that.
size_t OnBody(char* data, size_t size, size_t count, void* self) {
  auto* t = static_cast<Transfer*>(self);
  const size_t bytes = size * count;
  if (!t->headGiven) {
    t->headGiven = true;
    // An announced size beyond the cap is refused before a byte of the body is taken.
    curl_off_t announced = -1;
    // The length stays -1 when the reply announces none; the running count below then does the
    // limiting.
    if (curl_easy_getinfo(t->curl, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &announced) == CURLE_OK &&
        announced > t->request.maxBody) {
      t->tooLarge = true;
      return 0;
    }
    if (t->request.onResponse) {
      // ReadOutcome sets the status only after the transfer, so onResponse needs it read here.
      curl_easy_getinfo(t->curl, CURLINFO_RESPONSE_CODE, &t->result.status);
      if (!t->request.onResponse(t->result)) return 0;
    }
  }
  // Comparing with what is left avoids an overflowing sum. With maxBody 1000 and 900 bytes taken,
  // a piece of 100 passes and one of 101 is refused whole.
  if (static_cast<int64_t>(bytes) > t->request.maxBody - t->bodyBytes) {
    t->tooLarge = true;
    return 0;
  }
  t->bodyBytes += static_cast<int64_t>(bytes);
  // With onBody set the pieces go to the caller alone and result.body stays empty.
  if (t->request.onBody) return t->request.onBody(std::string_view(data, bytes)) ? bytes : 0;
  t->result.body.append(data, bytes);
  return bytes;
}

// Installed only when onProgress is set, hence no check here. A result of 1 makes libcurl abort,
// which ErrorOf reports as kStopped.
int OnProgress(void* self, curl_off_t, curl_off_t received, curl_off_t, curl_off_t) {
  auto* t = static_cast<Transfer*>(self);
  return t->request.onProgress(static_cast<int64_t>(received)) ? 0 : 1;
}

// A bound of zero or less would be none at all: the default holds instead.
long Milliseconds(std::chrono::milliseconds value, std::chrono::milliseconds fallback) {
  return static_cast<long>((value.count() > 0 ? value : fallback).count());
}

// The request's header lines, each on one line; false when the list cannot be made.
bool HeaderList(const HttpRequest& request, CurlHeaders& headers) {
  for (const std::string& header : request.headers) {
    curl_slist* grown = curl_slist_append(headers.get(), OneLine(header).c_str());
    // The list built so far still belongs to headers and is freed with it.
    if (grown == nullptr) return false;
    (void)headers.release();
    // Appending to a list that is not empty returns the same head, so a reset without the release
    // before it would free the list just grown.
    headers.reset(grown);
  }
  return true;
}

// What may be fetched and how it is trusted: web protocols only, TLS always verified.
void SetTarget(CURL* c, const HttpRequest& request) {
  curl_easy_setopt(c, CURLOPT_URL, request.url.c_str());
  curl_easy_setopt(c, CURLOPT_PROTOCOLS_STR, kWebProtocols);
  curl_easy_setopt(c, CURLOPT_REDIR_PROTOCOLS_STR, kWebProtocols);
  // Keeps libcurl from using signals for time-outs, which would be unsafe in a program with
  // several threads.
  curl_easy_setopt(c, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(c, CURLOPT_SSL_VERIFYPEER, 1L);
  // The value 2 requires the certificate to match the host name.
  curl_easy_setopt(c, CURLOPT_SSL_VERIFYHOST, 2L);
  if (!request.caBundle.empty()) curl_easy_setopt(c, CURLOPT_CAINFO, request.caBundle.c_str());
  if (request.direct) curl_easy_setopt(c, CURLOPT_PROXY, "");
  if (request.http1) curl_easy_setopt(c, CURLOPT_HTTP_VERSION, CURL_HTTP_VERSION_1_1);
  // Otherwise the redirect reply itself is the result, and ReadOutcome gives its target in
  // location.
  if (request.followRedirects) {
    curl_easy_setopt(c, CURLOPT_FOLLOWLOCATION, 1L);
    curl_easy_setopt(c, CURLOPT_MAXREDIRS, request.maxRedirects);
  }
}

void SetBounds(CURL* c, const HttpTimeouts& timeouts) {
  const HttpTimeouts defaults;
  curl_easy_setopt(c, CURLOPT_CONNECTTIMEOUT_MS, Milliseconds(timeouts.connect, defaults.connect));
  // Without a positive value the transfer has no total limit, only those on connecting and
  // stalling.
  if (timeouts.whole.count() > 0) {
    curl_easy_setopt(c, CURLOPT_TIMEOUT_MS, static_cast<long>(timeouts.whole.count()));
  }
  // Below one byte a second for the stall time counts as a time-out, so a long download that keeps
  // moving is not cut off by this bound.
  curl_easy_setopt(c, CURLOPT_LOW_SPEED_LIMIT, 1L);
  curl_easy_setopt(
      c, CURLOPT_LOW_SPEED_TIME,
      static_cast<long>((timeouts.stall.count() > 0 ? timeouts.stall : defaults.stall).count()));
}

// The values the options point at live as long as the transfer.
struct MessageText {
  std::string userAgent;
  std::string referer;
  CurlHeaders headers;
};

void SetMessage(CURL* c, const HttpRequest& request, const MessageText& text) {
  if (request.keepCookies) curl_easy_setopt(c, CURLOPT_COOKIEFILE, "");
  // Any other method is sent as GET, the default of a handle after its reset.
  if (request.method == HttpMethod::kPost) {
    curl_easy_setopt(c, CURLOPT_POST, 1L);
    // libcurl does not copy this body, so the request must stay unchanged until the transfer ends.
    // The explicit size lets the body contain zero bytes.
    curl_easy_setopt(c, CURLOPT_POSTFIELDS, request.body.data());
    curl_easy_setopt(c, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(request.body.size()));
  } else if (request.method == HttpMethod::kHead) {
    curl_easy_setopt(c, CURLOPT_NOBODY, 1L);
  }
  if (!text.userAgent.empty()) curl_easy_setopt(c, CURLOPT_USERAGENT, text.userAgent.c_str());
  if (!text.referer.empty()) curl_easy_setopt(c, CURLOPT_REFERER, text.referer.c_str());
  if (!request.range.empty()) curl_easy_setopt(c, CURLOPT_RANGE, request.range.c_str());
  curl_easy_setopt(c, CURLOPT_HTTPHEADER, text.headers.get());
}

void SetCallbacks(CURL* c, Transfer& transfer, char* errorBuffer) {
  curl_easy_setopt(c, CURLOPT_HEADERFUNCTION, OnHeader);
  curl_easy_setopt(c, CURLOPT_HEADERDATA, &transfer);
  curl_easy_setopt(c, CURLOPT_WRITEFUNCTION, OnBody);
  curl_easy_setopt(c, CURLOPT_WRITEDATA, &transfer);
  if (transfer.request.onProgress) {
    curl_easy_setopt(c, CURLOPT_NOPROGRESS, 0L);
    curl_easy_setopt(c, CURLOPT_XFERINFOFUNCTION, OnProgress);
    curl_easy_setopt(c, CURLOPT_XFERINFODATA, &transfer);
  }
  curl_easy_setopt(c, CURLOPT_ERRORBUFFER, errorBuffer);
}

// The outcome of a finished transfer, and what the handle knows of its reply.
void ReadOutcome(CURL* c, CURLcode code, const Transfer& transfer, const char* errorBuffer,
                 HttpResult& result) {
  result.code = ErrorOf(code);
  // Checked before the code, which for a refused body is only the write error that OnBody caused.
  if (transfer.tooLarge) {
    result.code = HttpError::kTooLarge;
    result.error = TooLargeMessage(transfer.request.maxBody);
    result.body = std::string();  // a part of a refused body is of no use, and may be large
  } else if (code != CURLE_OK) {
    // libcurl may leave the buffer empty; its general text for the code then stands in.
    result.error = errorBuffer[0] != '\0' ? errorBuffer : curl_easy_strerror(code);
  }
  curl_easy_getinfo(c, CURLINFO_RESPONSE_CODE, &result.status);
  const char* text = nullptr;
  if (code == CURLE_OK && !transfer.tooLarge) {
    result.location = result.Header("Location");
    if (result.location && !HasScheme(*result.location)) {
      curl_easy_getinfo(c, CURLINFO_REDIRECT_URL, &text);
      *result.location = text != nullptr ? text : "";
    }
  }
  text = nullptr;
  if (curl_easy_getinfo(c, CURLINFO_EFFECTIVE_URL, &text) == CURLE_OK && text != nullptr) {
    result.finalUrl = text;
  }
  // A length of -1 means that the reply did not tell it.
  curl_off_t length = -1;
  if (curl_easy_getinfo(c, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &length) == CURLE_OK) {
    result.contentLength = length;
  }
}

}  // namespace

// The first match wins when a name is repeated, and "location" also finds "Location".
std::optional<std::string> HttpResult::Header(std::string_view name) const {
  for (const auto& [key, value] : headers) {
    if (EqualNoCase(key, name)) return value;
  }
  return std::nullopt;
}

HttpError ErrorOf(CURLcode code) {
  switch (code) {
    case CURLE_OK:
      return HttpError::kNone;
    case CURLE_UNSUPPORTED_PROTOCOL:
      return HttpError::kUnsupportedProtocol;
    case CURLE_COULDNT_RESOLVE_HOST:
    case CURLE_COULDNT_RESOLVE_PROXY:
      return HttpError::kResolve;
    case CURLE_COULDNT_CONNECT:
      return HttpError::kConnect;
    case CURLE_OPERATION_TIMEDOUT:
      return HttpError::kTimedOut;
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
      return HttpError::kTls;
    case CURLE_FILESIZE_EXCEEDED:
      return HttpError::kTooLarge;
    // Both codes arise when a callback refuses to go on; ReadOutcome overrides the result when the
    // reason was the size.
    case CURLE_WRITE_ERROR:
    case CURLE_ABORTED_BY_CALLBACK:
      return HttpError::kStopped;
    case CURLE_FAILED_INIT:
    case CURLE_OUT_OF_MEMORY:
      return HttpError::kSetup;
    // Among others, too many redirects and broken connections end up here.
    default:
      return HttpError::kNetwork;
  }
}

HttpResult Perform(const HttpRequest& request) {
  CurlHandle curl = NewCurlHandle();
  return PerformOn(request, curl.get(), nullptr);
}

HttpResult PerformOn(const HttpRequest& request, CURL* c, CURLSH* share) {
  HttpResult result;
  if (c == nullptr) {
    result.code = HttpError::kSetup;
    result.error = "cannot create the HTTP client";
    return result;
  }
  // The options point into these strings and this list, so they must outlive the transfer.
  MessageText text{OneLine(request.userAgent), OneLine(request.referer), {}};
  if (!HeaderList(request, text.headers)) {
    result.code = HttpError::kSetup;
    result.error = curl_easy_strerror(CURLE_OUT_OF_MEMORY);
    return result;
  }
  curl_easy_reset(c);
  if (share != nullptr) curl_easy_setopt(c, CURLOPT_SHARE, share);
  char errorBuffer[CURL_ERROR_SIZE] = {};
  Transfer transfer{request, result, c};
  SetTarget(c, request);
  SetBounds(c, request.timeouts);
  SetMessage(c, request, text);
  SetCallbacks(c, transfer, errorBuffer);

  const CURLcode code = curl_easy_perform(c);
  ReadOutcome(c, code, transfer, errorBuffer, result);
  // Nothing of this call (its buffers, callbacks, header list) may stay on a kept handle.
  curl_easy_reset(c);
  return result;
}

// A time-out of an attempt cut short says little, so the earlier cause is kept: "connect: refused"
// stays. With nothing before it, the time-out is described after all.
std::string NextFailure(const std::string& before, const HttpResult& attempt, bool cutShort) {
  if (cutShort && attempt.code == HttpError::kTimedOut && !before.empty()) return before;
  return DescribeFailure(attempt);
}

// An empty text means success, which takes a status from 200 to 299. A 404 gives "HTTP status
// 404", followed by the status line in brackets when there is one.
std::string DescribeFailure(const HttpResult& result) {
  switch (result.code) {
    case HttpError::kNone:
      if (result.status >= 200 && result.status < 300) return {};
      return "HTTP status " + std::to_string(result.status) +
             (result.statusLine.empty() ? "" : " (" + result.statusLine + ")");
    case HttpError::kResolve:
      return "DNS: " + result.error;
    case HttpError::kConnect:
      return "connect: " + result.error;
    case HttpError::kTimedOut:
      return "time-out: " + result.error;
    case HttpError::kTls:
      return "TLS: " + result.error;
    // Also covers refused sizes, stops, set-up failures and unsupported protocols, so their texts
    // begin with "network: " too.
    default:
      return "network: " + result.error;
  }
}

}  // namespace ravonde
