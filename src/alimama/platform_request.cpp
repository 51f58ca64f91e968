/*
 * Sends GET and POST calls to the platform on behalf of a TAlimama client and unwraps the JSON
 * that comes back. PlatformRequestBytes adds the stamp and token once, then loops over single
 * attempts made by Send: a 2xx reply ends the loop, a 302 is recognised or followed, and any other
 * outcome goes to the retry schedule. PlatformRequest converts its result for ANSI callers, while
 * ParseReplyBytes reads the bytes directly. Each exit of a call sets the client's LastFailure,
 * which a mutex guards.
 */
#include "alimama/platform_request.h"

#include <algorithm>
#include <cstdint>
#include <optional>

#include "alimama/alimama.h"
#include "base/build_settings.h"
#include "base/codepage.h"
#include "base/date_time.h"
#include "base/message_box.h"
#include "base/regex.h"
#include "base/text_helpers.h"
#include "base/ui_dispatcher.h"
#include "http/http_pool.h"
#include "platform/shell.h"
#include "service/crash_report.h"

namespace ravonde {
namespace {

// The failure text at the end of PlatformRequestBytes spells this number out, so both must change
// together.
constexpr int kMaxRedirects = 30;

// One attempt on a connection of the pool: nothing but the given cookie is sent, and redirects
// come back to the caller.
HttpResult Send(HttpPool& http, const BuildSettings& settings, const std::string& url,
                const std::string& cookie, const std::string& form, bool post,
                std::chrono::milliseconds timeout) {
  HttpRequest request;
  request.url = url;
  request.headers = {"Accept: application/json, text/javascript, */*; q=0.01",
                     // "Cookie;" makes the library send the header with an empty value instead
                     // of dropping it.
                     cookie.empty() ? "Cookie;" : "Cookie: " + cookie, "DNT: 1",
                     "Cache-Control: no-cache", "Pragma: no-cache", "Connection: keep-alive"};
  if (post) {
    request.method = HttpMethod::kPost;
    request.body = form;
    request.headers.insert(request.headers.end(),
                           {"Content-Type: application/x-www-form-urlencoded", "Expect:"});
  }
  request.userAgent = kPlatformUserAgent;
  request.referer = "http://" + settings.publisherHost + "/myunion.htm";
  request.caBundle = settings.caBundle;
  // A zero or negative attemptTimeout still gives the attempt a positive bound.
  timeout = std::max(timeout, std::chrono::milliseconds(1));
  request.timeouts.connect = timeout;
  request.timeouts.whole = timeout;
  return Perform(request, http);
}

// substr stops at the end of a shorter text, which then compares unequal. A longer text, such as
// the page's address with a query behind it, still matches.
bool StartsWith(std::string_view text, std::string_view prefix) {
  return text.substr(0, prefix.size()) == prefix;
}

// text is appended to an ANSI message, so callers holding UTF-8 bytes convert them first.
void ReportBadEnvelope(const Context& context, const std::string& text) {
  ReportFatal(context, Ansi("数据返回错误！\r\n\r\n") + text, "genJSON", kFatalError);
}

}  // namespace

RetryPolicy PlatformRequestLimits::Retry() const {
  RetryPolicy policy;
  // A limit of 0 or less still allows one attempt.
  policy.maxAttempts = std::max(maxFailedAttempts, 1);
  policy.firstPause = retryPause;
  // The user waits for these calls: the pauses stay short.
  policy.maxPause = std::max(retryPause, std::chrono::milliseconds(4000));
  policy.totalTime = totalTime;
  return policy;
}

// Returns a copy made under the lock, so the caller's string is unaffected when another thread
// stores a new failure.
std::string TAlimama::LastFailure() const {
  std::lock_guard lock(failureLock_);
  return lastFailure_;
}

void TAlimama::SetLastFailure(std::string failure) {
  std::lock_guard lock(failureLock_);
  lastFailure_ = std::move(failure);
}

std::string PublisherAddress(const BuildSettings& settings, const std::string& pathAndQuery) {
  return "http://" + settings.publisherHost + pathAndQuery;
}

std::string PlatformStamp() {
  // The clock counts in days, and a day has 86400000 ms: 1.5 days give 129600000. The cast drops
  // the fraction of a millisecond.
  return std::to_string(static_cast<int64_t>(NowLocal() * 86400000.0));
}

std::string CookieToken(const std::string& cookie) {
  // The lazy group stops at the first ";" after the value: "_tb_token_=ab12; x=1" gives "ab12".
  return RegexMatch(cookie, "_tb_token_=(.+?);", 1);
}

std::string PlatformRequest(TAlimama& client, const std::string& url, const std::string& cookie,
                            const std::string& form, PlatformCookie kind) {
  return Utf8ToAnsiText(PlatformRequestBytes(client, url, cookie, form, kind));
}

std::string PlatformRequestBytes(TAlimama& client, const std::string& address,
                                 const std::string& cookie, const std::string& form,
                                 PlatformCookie kind) {
  const Context& context = client.context();
  // A copy, so limits changed while windows are pumped take effect from the next call only.
  const PlatformRequestLimits limits = client.RequestLimits;
  RetrySchedule retries(limits.Retry());
  const BuildSettings& settings = context.settings;
  const std::string sessionEndedPage = "http://" + settings.portalHost + "/member/login.htm";
  const std::string accountLimitPage = "http://" + settings.mediaHost + "/user/limit_status.htm";

  // Taken once per call: a retry repeats the same stamp and token.
  const std::string stamp = PlatformStamp();
  const std::string token = CookieToken(cookie);
  const bool post = !form.empty();
  std::string url = address;
  std::string body = form;
  if (post) {
    body += "&t=" + stamp + "&_tb_token_=" + token;
  } else {
    // The additions begin with "&", so only the "?" may be lacking: "/a" becomes "/a?&t=..." and
    // "/a?b=1" becomes "/a?b=1&t=...".
    if (url.find('?') == std::string::npos) url += '?';
    url += "&t=" + stamp + "&_tb_token_=" + token + "&_input_charset=utf-8&pvid=";
  }

  // What went wrong with the last attempt, for the client's LastFailure.
  std::string failure;
  int redirects = 0;
  // Redirects use up the call's total time but do not count as failed attempts.
  while (redirects <= kMaxRedirects) {
    const std::chrono::milliseconds remaining = retries.Left();
    if (remaining.count() <= 0) break;
    HttpResult reply;
    // An attempt never gets more than the call has left: with 24 s of 30 s used, a 10 s attempt is
    // cut to 6 s.
    auto attempt = [&] {
      reply = Send(context.http, settings, url, cookie, body, post,
                   std::min(limits.attemptTimeout, remaining));
    };
    // A client's requests come from its windows: they keep painting while the request waits.
    RunWhilePumping(context.ui, attempt);
    // Clearing LastFailure lets a caller tell a 2xx reply with an empty body from a failed call.
    if (reply.Completed() && reply.status >= 200 && reply.status < 300) {
      client.SetLastFailure("");
      return std::move(reply.body);
    }
    if (reply.Completed() && reply.status == 302) {
      std::string location = reply.location.value_or("");
      if (StartsWith(location, sessionEndedPage)) {
        client.SetLastFailure("the platform session has ended (redirected to the login page)");
        // LastFailure is already set and the account already cleared when the handler runs, so it
        // sees the signed-out state. The call returns after the handler has finished.
        if (kind == PlatformCookie::kAccount && client.OnLogouted) {
          // The account's state and its handler belong to the user-interface thread, also when
          // a page waits for this request on a thread of its own.
          context.ui.RunBlocking([&client] {
            client.User.Cookie.clear();
            client.User.SignedIn = false;
            client.OnLogouted(client);
          });
        }
        return {};
      }
      // This applies whichever cookie was sent; kind matters only for the sign-out above.
      if (StartsWith(location, accountLimitPage)) {
        client.SetLastFailure("the account is not verified (redirected to the account limit page)");
        int answer = ShowMessageBox(
            context.messageBoxes,
            Ansi("很抱歉，该帐号未通过阿里妈妈审核和实名认证，请访问阿里妈妈审核和认证。\r\n\r\n"
                 "点击“确定”按钮访问阿里妈妈。"),
            kMessageError, kButtonOk);
        if (answer == kIdOk) OpenInBrowser(context.shell, "http://" + settings.publisherHost + "/");
        return {};
      }
      // Later retries go to this new address, not back to the first one. A POST is repeated there
      // with the same body, and the stamp and token are not added to the new address.
      url = location;
      ++redirects;
      continue;
    }
    // The last argument is true when the call's remaining time, not attemptTimeout, limited this
    // attempt.
    failure = NextFailure(failure, reply, remaining < limits.attemptTimeout);
    // Counts the failure; no pause in return means that no further attempt is allowed.
    const std::optional<std::chrono::milliseconds> pause = retries.Failed();
    if (!pause) break;
    PauseWhilePumping(context.ui, *pause);
  }
  // Replaces whatever an earlier failed attempt left in failure. An empty failure below means that
  // time ran out before any attempt was recorded as failed.
  if (redirects > kMaxRedirects) failure = "more than 30 redirects";
  client.SetLastFailure(failure.empty() ? "time-out: the call's time ran out" : failure);
  return {};
}

Json ParseReply(const Context& context, const std::string& text, bool reportErrors) {
  return ParseReplyBytes(context, AnsiToUtf8Text(text), reportErrors);
}

std::optional<Json> ReadReplyJson(const std::string& bytes) {
  std::optional<Json> value = ReadJson(bytes);
  // Only a reply that is no UTF-8 takes the way through the code page, whose "?" it keeps.
  if (!value) value = ReadJson(AnsiToUtf8Text(Utf8ToAnsiText(bytes)));
  return value;
}

Json ParseReplyBytes(const Context& context, const std::string& bytes, bool reportErrors) {
  Json result = Json::object();
  std::optional<Json> reply = ReadReplyJson(bytes);
  // A reply that is no JSON is not reported here, even when reportErrors is set.
  if (!reply) return result;
  // A reply that is an array or a plain value has no members to search; end() sends it to the
  // failure branch.
  auto ok = reply->is_object() ? reply->find("ok") : reply->end();
  // The order matters: the iterator is read only after the end() test, and get<bool> runs only on
  // a boolean. An "ok" of 1 or "true" therefore counts as a failure.
  if (ok == reply->end() || !ok->is_boolean() || !ok->get<bool>()) {
    result = Json::object({{"ok", false}});
    ReportBadEnvelope(context, Utf8ToAnsiText(bytes));
    return result;
  }
  auto data = reply->find("data");
  if (data == reply->end()) {
    if (reportErrors) ReportBadEnvelope(context, Utf8ToAnsiText(bytes));
  } else if (data->is_array()) {
    result = std::move(*reply);
  } else {
    // Any other kind of "data" is passed on as it is, so a null gives a null result and not an
    // empty object.
    result = std::move(*data);
  }
  return result;
}

}  // namespace ravonde
