#pragma once

#include <string>

#include "base/build_settings.h"

namespace ravonde {

// The parts of an address that the link walk tells the kinds of link by. host is the address's
// host with its ":port" when one is written (the settings name a host that way when it is not on
// the scheme's default port), without any "user@" part; path is the path as written, document
// its last segment; query is without its "?" and without the fragment. Hosts are told apart
// without regard to letter case, as the web does ("Detail.Tmall.com" is "detail.tmall.com").
struct LinkAddress {
  std::string scheme;
  std::string host;
  std::string path;
  std::string document;
  std::string query;
};

LinkAddress ParseLinkAddress(const std::string& url);

// The walk fetches nothing but web addresses with a host, and none that could carry a line
// break into a request header (the Referer of the next hop is the address itself).
bool FetchableLink(const std::string& url, const LinkAddress& parsed);

// True when the host plays one of the platform's host roles of the settings, share links
// included: a link there that leads nowhere known is somebody's affiliate link, not a link of no
// interest.
bool IsPlatformHost(const BuildSettings& settings, const std::string& host);

// True when the host is one of the share hosts of the settings.
bool IsShareHost(const BuildSettings& settings, const std::string& host);

// The address a share page sends the browser on to: the first quoted web address that its
// script assigns to a variable ("var url = '...'"), with the escapes that scripts and pages write
// in it undone ("\/", "&amp;", "\x26", "\u0026"). Empty when the page names none.
std::string SharePageTarget(const std::string& page);

}  // namespace ravonde
