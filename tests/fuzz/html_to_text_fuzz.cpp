// Arbitrary bytes as HTML, as text to clean and, up to the first zero byte, as a pattern: no
// crash, no endless loop, and the results keep the properties every caller relies on.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "base/regex.h"
#include "base/text_helpers.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string_view input(reinterpret_cast<const char*>(data), size);

  std::string text = ravonde::HtmlToText(input);
  if (!text.empty() && (static_cast<unsigned char>(text.front()) <= ' ' ||
                        static_cast<unsigned char>(text.back()) <= ' ')) {
    std::abort();
  }

  // The removal patterns of the conversion, and a pattern that matches empty everywhere.
  for (const char* pattern : {"【剩余\\d+张】", "￥[a-zA-Z0-9]{8,10}￥", "<.+?>", "x*"}) {
    std::string cleaned = ravonde::RegexReplace(input, pattern, "");
    if (cleaned.size() > input.size()) std::abort();
  }

  size_t split = input.find('\0');
  if (split != std::string_view::npos) {
    std::string_view pattern = input.substr(0, split);
    std::string_view subject = input.substr(split + 1);
    ravonde::RegexReplace(subject, pattern, "#");
    for (const std::string& match : ravonde::RegexMatchAll(subject, pattern)) {
      if (match.size() > subject.size()) std::abort();
    }
    ravonde::RegexMatch(subject, pattern, 1);
  }
  return 0;
}
