// Arbitrary bytes as an address the link walk reaches (a link, a Location, a "tu" parameter):
// its parts are cut where the walk expects them, only web addresses without control characters
// are fetched, and a parameter written as a form value reads back. The same bytes as a share page:
// the address its script names is one the walk may fetch.
#include <algorithm>
#include <cctype>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "alimama/link_address.h"
#include "alimama/query.h"

namespace {

std::string Lower(std::string text) {
  std::transform(text.begin(), text.end(), text.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return text;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string url(reinterpret_cast<const char*>(data), size);
  const ravonde::LinkAddress a = ravonde::ParseLinkAddress(url);
  if (a.host.find_first_of("/?#@") != std::string::npos ||
      a.document.find_first_of("/?#") != std::string::npos ||
      a.query.find('#') != std::string::npos || url.find(a.host) == std::string::npos ||
      url.find(a.document) == std::string::npos || url.find(a.query) == std::string::npos) {
    std::abort();
  }
  if (ravonde::FetchableLink(url, a)) {
    const std::string scheme = Lower(a.scheme);
    if ((scheme != "http" && scheme != "https") || a.host.empty() ||
        std::any_of(url.begin(), url.end(),
                    [](unsigned char c) { return c < 0x20 || c == 0x7F; })) {
      std::abort();
    }
  }

  // The parameters the walk reads; the next hop may be any of them.
  for (const char* name : {"id", "tu", "activity_id", "sellerId"}) {
    const std::string value = ravonde::GetQueryParam(a.query, name);
    ravonde::ParseLinkAddress(value);
  }
  // Every byte but zero survives the form encoding.
  std::string expected = url;
  std::erase(expected, '\0');
  if (ravonde::GetQueryParam("?x=1&tu=" + ravonde::FormEncode(url) + "&tu=2", "TU") != expected) {
    std::abort();
  }
  // A share page's address is one the walk may fetch, or none.
  const std::string shared = ravonde::SharePageTarget(url);
  if (!shared.empty() && !ravonde::FetchableLink(shared, ravonde::ParseLinkAddress(shared))) {
    std::abort();
  }
  return 0;
}
