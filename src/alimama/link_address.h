#pragma once

#include <string>

namespace ravonde {

// The parts of an address that the link walk tells the kinds of link by. host is the address's
// host with its ":port" when one is written (the settings name a host that way when it is not on
// the scheme's default port), without any "user@" part; document is the last segment of the
// path; query is without its "?" and without the fragment.
struct LinkAddress {
  std::string scheme;
  std::string host;
  std::string document;
  std::string query;
};

LinkAddress ParseLinkAddress(const std::string& url);

// The walk fetches nothing but web addresses with a host, and none that could carry a line
// break into a request header (the Referer of the next hop is the address itself).
bool FetchableLink(const std::string& url, const LinkAddress& parsed);

}  // namespace ravonde
