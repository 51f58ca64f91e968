/*
 * Decides whether a request carries a cookie, testing domain, path, secure flag and expiry in turn
 * and stopping at the first that fails, and joins cookies into one text.
 */
#include "ui/cookie_rules.h"

namespace ravonde {
namespace {

bool DomainMatches(const QString& cookieDomain, const QString& host) {
  if (cookieDomain.compare(host, Qt::CaseInsensitive) == 0) return true;
  if (!cookieDomain.startsWith('.')) return false;
  return host.compare(cookieDomain.mid(1), Qt::CaseInsensitive) == 0 ||
         host.endsWith(cookieDomain, Qt::CaseInsensitive);
}

bool PathMatches(const QString& cookiePath, const QString& path) {
  if (cookiePath.isEmpty() || cookiePath == "/") return true;
  if (!path.startsWith(cookiePath)) return false;
  // "/ab" takes "/ab" and "/ab/c" but not "/abc"; the size test comes first so that at() stays in
  // range.
  return cookiePath.endsWith('/') || path.size() == cookiePath.size() ||
         path.at(cookiePath.size()) == '/';
}

}  // namespace

bool CookieApplies(const QNetworkCookie& cookie, const QUrl& url, const QDateTime& nowUtc) {
  if (!DomainMatches(cookie.domain(), url.host())) return false;
  if (!PathMatches(cookie.path(), url.path().isEmpty() ? "/" : url.path())) return false;
  if (cookie.isSecure() && url.scheme() != "https") return false;
  return cookie.isSessionCookie() || cookie.expirationDate() > nowUtc;
}

std::string CookiePairs(const std::vector<QNetworkCookie>& cookies) {
  std::string text;
  for (const QNetworkCookie& cookie : cookies) {
    text += cookie.name().toStdString() + "=" + cookie.value().toStdString() + "; ";
  }
  return text;
}

}  // namespace ravonde
