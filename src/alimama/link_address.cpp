#include "alimama/link_address.h"

#include <algorithm>
#include <cctype>

#include "base/ascii.h"
#include "base/regex.h"
#include "base/text_helpers.h"

namespace ravonde {
namespace {

bool IsWebScheme(std::string scheme) {
  std::transform(scheme.begin(), scheme.end(), scheme.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return scheme == "http" || scheme == "https";
}

}  // namespace

LinkAddress ParseLinkAddress(const std::string& url) {
  LinkAddress a;
  size_t start = 0;
  size_t separator = url.find("://");
  if (separator != std::string::npos) {
    a.scheme = url.substr(0, separator);
    start = separator + 3;
  }
  size_t fragment = std::min(url.find('#', start), url.size());
  size_t pathStart = std::min(url.find_first_of("/?", start), fragment);
  a.host = url.substr(start, pathStart - start);
  size_t at = a.host.rfind('@');
  if (at != std::string::npos) a.host.erase(0, at + 1);
  size_t queryStart = std::min(url.find('?', pathStart), fragment);
  a.path = url.substr(pathStart, queryStart - pathStart);
  a.document = a.path.substr(a.path.rfind('/') + 1);  // npos + 1 is 0
  if (queryStart < fragment) a.query = url.substr(queryStart + 1, fragment - queryStart - 1);
  return a;
}

bool FetchableLink(const std::string& url, const LinkAddress& parsed) {
  if (!IsWebScheme(parsed.scheme) || parsed.host.empty()) return false;
  return std::none_of(url.begin(), url.end(), [](char c) {
    auto byte = static_cast<unsigned char>(c);
    return byte < 0x20 || byte == 0x7F;
  });
}

bool IsPlatformHost(const BuildSettings& settings, const std::string& host) {
  if (host.empty()) return false;
  for (const std::string* role :
       {&settings.publisherHost, &settings.portalHost, &settings.mediaHost,
        &settings.marketLoginHost, &settings.marketHomeHost, &settings.couponLandingHost,
        &settings.mobileShopHost, &settings.clickHost, &settings.couponApplyHost,
        &settings.itemHost, &settings.mallItemHost, &settings.templateItemHost}) {
    if (SameIgnoringAsciiCase(*role, host)) return true;
  }
  return IsShareHost(settings, host);
}

bool IsShareHost(const BuildSettings& settings, const std::string& host) {
  return !host.empty() &&
         std::any_of(settings.shareHosts.begin(), settings.shareHosts.end(),
                     [&](const std::string& share) { return SameIgnoringAsciiCase(share, host); });
}

std::string SharePageTarget(const std::string& page) {
  // An address of a page is short; a longer quoted run is no address.
  const std::string quoted =
      RegexMatch(page, R"((?:var|let|const)\s+[\w$]+\s*=\s*['"](https?:[^'"\s<>]{1,4096})['"])", 1);
  std::string target = ReplaceAll(quoted, "\\/", "/");
  for (const char* ampersand : {"&amp;", "\\x26", "\\u0026"}) {
    target = ReplaceAll(target, ampersand, "&");
  }
  const LinkAddress parsed = ParseLinkAddress(target);
  return FetchableLink(target, parsed) ? target : std::string();
}

}  // namespace ravonde
