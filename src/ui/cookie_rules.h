#pragma once

#include <QDateTime>
#include <QNetworkCookie>
#include <QUrl>
#include <string>
#include <vector>

namespace ravonde {

// The rules by which the login windows' cookie jar hands cookies over, apart from the browser
// that makes them, so that cookies of any shape can be put through them.

// Whether a request to url carries the cookie: its domain is the host or, written with a leading
// ".", the host or one it ends in; its path is empty, "/", or a leading segment of the url's path;
// a secure cookie goes only over https; an expired cookie (not a session cookie) goes nowhere.
bool CookieApplies(const QNetworkCookie& cookie, const QUrl& url, const QDateTime& nowUtc);

// The cookies as "name=value; " pairs, their bytes as the browser holds them.
std::string CookiePairs(const std::vector<QNetworkCookie>& cookies);

}  // namespace ravonde
