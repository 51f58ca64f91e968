// Arbitrary bytes as the cookies that the login pages set, one Set-Cookie value a line, kept by
// the login window's jar for the page that set them: the cookies handed over for an address of
// the sign-in are only those the address may carry, and the pairs made of them give the
// anti-forgery token and the service's authorisation request.
#include <QByteArray>
#include <QDateTime>
#include <QList>
#include <QNetworkCookie>
#include <QUrl>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "alimama/platform_request.h"
#include "base/json.h"
#include "service/service_commands.h"
#include "ui/cookie_rules.h"

namespace {

bool DomainAllows(QString domain, const QString& host) {
  domain = domain.toLower();
  if (domain.startsWith('.')) domain.remove(0, 1);
  const QString lowerHost = host.toLower();
  return !domain.isEmpty() && (lowerHost == domain || lowerHost.endsWith("." + domain));
}

bool PathAllows(const QString& cookiePath, QString path) {
  if (path.isEmpty()) path = "/";
  if (cookiePath.isEmpty() || cookiePath == "/" || path == cookiePath) return true;
  if (!path.startsWith(cookiePath)) return false;
  return cookiePath.endsWith('/') || path.at(cookiePath.size()) == '/';
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const QByteArray input(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
  // A fixed moment, so that a run repeats; cookies may expire before or after it.
  const QDateTime now = QDateTime::fromSecsSinceEpoch(1714521600, Qt::UTC);
  const QUrl loginPage("https://login.taobao.com/member/login.jhtml?style=mini");

  std::vector<QNetworkCookie> jar;
  for (const QByteArray& line : input.split('\n')) {
    for (QNetworkCookie cookie : QNetworkCookie::parseCookies(line)) {
      cookie.normalize(loginPage);  // what the browser does with a cookie the page set
      jar.push_back(cookie);
    }
  }

  for (const char* address : {"http://pub.alimama.com/", "https://www.taobao.com/",
                              "http://pub.alimama.com/common/getUnionPubContextInfo.json"}) {
    const QUrl url(address);
    std::vector<QNetworkCookie> carried;
    for (const QNetworkCookie& cookie : jar) {
      if (!ravonde::CookieApplies(cookie, url, now)) continue;
      if (!DomainAllows(cookie.domain(), url.host()) || !PathAllows(cookie.path(), url.path()) ||
          (cookie.isSecure() && url.scheme() != "https") ||
          (!cookie.isSessionCookie() && cookie.expirationDate() <= now)) {
        std::abort();
      }
      carried.push_back(cookie);
    }
    const std::string pairs = ravonde::CookiePairs(carried);

    // The token is the text between the first "_tb_token_=" and the next ";".
    const std::string token = ravonde::CookieToken(pairs);
    const size_t at = pairs.find("_tb_token_=");
    if (!token.empty() &&
        (at == std::string::npos || pairs.compare(at + 11, token.size(), token) != 0 ||
         pairs.find(';', at + 12) != at + 11 + token.size())) {
      std::abort();
    }
    // The service takes the cookie whole, in a JSON request it can read.
    auto request = ravonde::ReadJson(ravonde::AuthRequest(pairs));
    if (!request || !request->is_object() || !request->contains("cookie") ||
        (!pairs.empty() &&
         request->at("cookie").get<std::string>().find('=') == std::string::npos)) {
      std::abort();
    }
  }
  return 0;
}
