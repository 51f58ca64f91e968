// Arbitrary bytes as a pasted promotion text: the links found are pieces of the text, in order
// and without overlap (the replacement of links relies on that), and each one alone is found
// again as exactly itself.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "alimama/alimama.h"
#include "base/regex.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string text(reinterpret_cast<const char*>(data), size);
  ravonde::TLinks links;
  try {
    links = ravonde::TAlimama::FindLinks(text);
  } catch (const ravonde::RegexError&) {
    return 0;  // the engine's limit, reported to the caller
  }
  size_t from = 0;
  for (const std::string& link : links) {
    if (link.rfind("http://", 0) != 0 && link.rfind("https://", 0) != 0 &&
        link.rfind("ftp://", 0) != 0) {
      std::abort();
    }
    size_t at = text.find(link, from);
    if (at == std::string::npos) std::abort();
    from = at + link.size();
    if (ravonde::TAlimama::FindLinks(link) != ravonde::TLinks{link}) std::abort();
  }
  return 0;
}
