#include "alimama/platform_request.h"

#include <curl/curl.h>

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <memory>
#include <mutex>
#include <thread>

#include "alimama/alimama.h"
#include "base/build_settings.h"
#include "base/date_time.h"
#include "base/codepage.h"
#include "base/regex.h"
#include "http/curl_easy.h"
#include "platform/shell.h"
#include "service/crash_report.h"
#include "base/message_box.h"

namespace ravonde {
namespace {

using Clock = std::chrono::steady_clock;

constexpr int kMaxRedirects = 30;

std::mutex limitsMutex;
PlatformRequestLimits limitsInForce;

// What one attempt brought back.
struct Reply {
  CURLcode code = CURLE_OK;
  long status = 0;
  std::string body;
  std::string location;  // the Location header, as sent
};

size_t AppendBody(char* data, size_t size, size_t count, void* reply) {
  static_cast<Reply*>(reply)->body.append(data, size * count);
  return size * count;
}

bool StartsWithNoCase(std::string_view text, std::string_view prefix) {
  return text.size() >= prefix.size() &&
         std::equal(prefix.begin(), prefix.end(), text.begin(), [](char a, char b) {
           return std::tolower(static_cast<unsigned char>(a)) ==
                  std::tolower(static_cast<unsigned char>(b));
         });
}

size_t ReadHeader(char* data, size_t size, size_t count, void* out) {
  auto* reply = static_cast<Reply*>(out);
  std::string_view line(data, size * count);
  if (StartsWithNoCase(line, "HTTP/")) {
    reply->location.clear();  // a new reply (after an interim one) starts
  } else if (StartsWithNoCase(line, "Location:")) {
    line.remove_prefix(9);
    while (!line.empty() && (line.front() == ' ' || line.front() == '\t')) line.remove_prefix(1);
    while (!line.empty() && std::isspace(static_cast<unsigned char>(line.back()))) {
      line.remove_suffix(1);
    }
    reply->location.assign(line);
  }
  return size * count;
}

// A header value may not end the header line early.
std::string OneLine(std::string text) {
  std::erase_if(text, [](char c) { return c == '\r' || c == '\n'; });
  return text;
}

// One attempt with a fresh client: nothing but the given cookie is sent, and redirects come
// back to the caller.
Reply Send(const std::string& url, const std::string& cookie, const std::string& form, bool post,
           std::chrono::milliseconds timeout) {
  Reply reply;
  CurlHandle curl = NewCurlHandle();
  if (!curl) {
    reply.code = CURLE_FAILED_INIT;
    return reply;
  }
  CURL* c = curl.get();
  const BuildSettings& settings = Settings();
  std::string referer = "http://" + settings.publisherHost + "/myunion.htm";

  CurlHeaders headers;
  auto add = [&headers](const std::string& line) {
    curl_slist* grown = curl_slist_append(headers.get(), line.c_str());
    if (grown != nullptr) {
      (void)headers.release();
      headers.reset(grown);
    }
  };
  add("Accept: application/json, text/javascript, */*; q=0.01");
  // "Cookie;" makes the library send the header with an empty value instead of dropping it.
  add(cookie.empty() ? "Cookie;" : "Cookie: " + OneLine(cookie));
  add("DNT: 1");
  add("Cache-Control: no-cache");
  add("Pragma: no-cache");
  add("Connection: keep-alive");
  if (post) {
    add("Content-Type: application/x-www-form-urlencoded");
    add("Expect:");
  }

  long timeoutMs = static_cast<long>(std::max<int64_t>(1, timeout.count()));
  curl_easy_setopt(c, CURLOPT_URL, url.c_str());
  curl_easy_setopt(c, CURLOPT_PROTOCOLS_STR, "http,https");
  curl_easy_setopt(c, CURLOPT_FOLLOWLOCATION, 0L);
  curl_easy_setopt(c, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(c, CURLOPT_TIMEOUT_MS, timeoutMs);
  curl_easy_setopt(c, CURLOPT_CONNECTTIMEOUT_MS, timeoutMs);
  curl_easy_setopt(c, CURLOPT_USERAGENT, kPlatformUserAgent);
  curl_easy_setopt(c, CURLOPT_REFERER, referer.c_str());
  curl_easy_setopt(c, CURLOPT_HTTPHEADER, headers.get());
  curl_easy_setopt(c, CURLOPT_SSL_VERIFYPEER, 1L);
  curl_easy_setopt(c, CURLOPT_SSL_VERIFYHOST, 2L);
  if (!settings.caBundle.empty()) curl_easy_setopt(c, CURLOPT_CAINFO, settings.caBundle.c_str());
  if (post) {
    curl_easy_setopt(c, CURLOPT_POST, 1L);
    curl_easy_setopt(c, CURLOPT_POSTFIELDS, form.data());
    curl_easy_setopt(c, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(form.size()));
  }
  curl_easy_setopt(c, CURLOPT_WRITEFUNCTION, AppendBody);
  curl_easy_setopt(c, CURLOPT_WRITEDATA, &reply);
  curl_easy_setopt(c, CURLOPT_HEADERFUNCTION, ReadHeader);
  curl_easy_setopt(c, CURLOPT_HEADERDATA, &reply);

  reply.code = curl_easy_perform(c);
  curl_easy_getinfo(c, CURLINFO_RESPONSE_CODE, &reply.status);
  return reply;
}

// A Location is followed as it is sent; only one without a scheme is taken relative to the
// address that sent it.
std::string Resolve(const std::string& base, const std::string& location) {
  size_t colon = location.find(':');
  bool hasScheme =
      colon != std::string::npos && colon > 0 &&
      std::isalpha(static_cast<unsigned char>(location[0])) &&
      std::all_of(location.begin(), location.begin() + colon, [](char ch) {
        return std::isalnum(static_cast<unsigned char>(ch)) || ch == '+' || ch == '-' || ch == '.';
      });
  if (hasScheme || location.empty()) return location;
  std::string resolved = location;
  if (CURLU* u = curl_url()) {
    char* text = nullptr;
    if (curl_url_set(u, CURLUPART_URL, base.c_str(), 0) == CURLUE_OK &&
        curl_url_set(u, CURLUPART_URL, location.c_str(), 0) == CURLUE_OK &&
        curl_url_get(u, CURLUPART_URL, &text, 0) == CURLUE_OK) {
      resolved = text;
    }
    curl_free(text);
    curl_url_cleanup(u);
  }
  return resolved;
}

bool StartsWith(std::string_view text, std::string_view prefix) {
  return text.substr(0, prefix.size()) == prefix;
}

void ReportBadEnvelope(const std::string& text) {
  ReportFatal(Ansi("数据返回错误！\r\n\r\n") + text, "genJSON", kFatalError);
}

}  // namespace

PlatformRequestLimits GetPlatformRequestLimits() {
  std::lock_guard lock(limitsMutex);
  return limitsInForce;
}

void SetPlatformRequestLimits(const PlatformRequestLimits& limits) {
  std::lock_guard lock(limitsMutex);
  limitsInForce = limits;
}

std::string PlatformStamp() {
  return std::to_string(static_cast<int64_t>(NowLocal() * 86400000.0));
}

std::string CookieToken(const std::string& cookie) {
  return RegexMatch(cookie, "_tb_token_=(.+?);", 1);
}

std::string PlatformRequest(const std::string& address, const std::string& cookie,
                            const std::string& form, TAlimama* owner) {
  const PlatformRequestLimits limits = GetPlatformRequestLimits();
  const Clock::time_point deadline = Clock::now() + limits.totalTime;
  const BuildSettings& settings = Settings();
  const std::string sessionEndedPage = "http://" + settings.portalHost + "/member/login.htm";
  const std::string accountLimitPage = "http://" + settings.mediaHost + "/user/limit_status.htm";

  const std::string stamp = PlatformStamp();
  const std::string token = CookieToken(cookie);
  const bool post = !form.empty();
  std::string url = address;
  std::string body = form;
  if (post) {
    body += "&t=" + stamp + "&_tb_token_=" + token;
  } else {
    if (url.find('?') == std::string::npos) url += '?';
    url += "&t=" + stamp + "&_tb_token_=" + token + "&_input_charset=utf-8&pvid=";
  }

  int redirects = 0;
  int failures = 0;
  while (redirects <= kMaxRedirects) {
    auto remaining = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
    if (remaining.count() <= 0) break;
    Reply reply = Send(url, cookie, body, post, std::min(limits.attemptTimeout, remaining));
    if (reply.code == CURLE_OK && reply.status >= 200 && reply.status < 300) {
      return Utf8ToAnsiText(reply.body);
    }
    if (reply.code == CURLE_OK && reply.status == 302) {
      std::string location = Resolve(url, reply.location);
      if (StartsWith(location, sessionEndedPage)) {
        if (owner != nullptr && owner->OnLogouted) {
          owner->User.Cookie.clear();
          owner->User.SignedIn = false;
          owner->OnLogouted(*owner);
        }
        return {};
      }
      if (StartsWith(location, accountLimitPage)) {
        int answer = ShowMessageBox(
            Ansi("很抱歉，该帐号未通过阿里妈妈审核和实名认证，请访问阿里妈妈审核和认证。\r\n\r\n"
                 "点击“确定”按钮访问阿里妈妈。"),
            kMessageError, kButtonOk);
        if (answer == kIdOk) OpenInBrowser("http://" + settings.publisherHost + "/");
        return {};
      }
      url = location;
      ++redirects;
      continue;
    }
    if (++failures >= limits.maxFailedAttempts) break;
    auto pause =
        std::min(limits.retryPause,
                 std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()));
    if (pause.count() > 0) std::this_thread::sleep_for(pause);
  }
  return {};
}

Json ParseReply(const std::string& text, bool reportErrors) {
  Json result = Json::object();
  std::optional<Json> reply = ReadJson(AnsiToUtf8Text(text));
  if (!reply) return result;
  auto ok = reply->is_object() ? reply->find("ok") : reply->end();
  if (ok == reply->end() || !ok->is_boolean() || !ok->get<bool>()) {
    result = Json::object({{"ok", false}});
    ReportBadEnvelope(text);
    return result;
  }
  auto data = reply->find("data");
  if (data == reply->end()) {
    if (reportErrors) ReportBadEnvelope(text);
  } else if (data->is_array()) {
    result = std::move(*reply);
  } else {
    result = std::move(*data);
  }
  return result;
}

}  // namespace ravonde
