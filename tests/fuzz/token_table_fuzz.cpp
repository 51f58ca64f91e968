// Arbitrary bytes as a table of token patterns the user wrote, and as a text: the table reads
// without crashing, and removing its tokens takes pieces of the text away without adding any
// (the text left and the pieces removed, put back in order, are the text).
//
// Input: the table, a zero byte, the text. Without a zero byte, the program's table runs on the
// whole input as a text.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "base/regex.h"
#include "conversion/token_patterns.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string input(reinterpret_cast<const char*>(data), size);
  const size_t split = input.find('\0');
  static const ravonde::TokenTable programs = ravonde::TokenTable::Default();
  const ravonde::TokenTable own = split == std::string::npos
                                      ? ravonde::TokenTable()
                                      : ravonde::TokenTable::Parse(input.substr(0, split));
  const ravonde::TokenTable& table = split == std::string::npos ? programs : own;
  const std::string text = split == std::string::npos ? input : input.substr(split + 1);

  std::vector<ravonde::TokenRemoval> removed;
  std::string left;
  try {
    left = table.Remove(text, removed);
  } catch (const ravonde::RegexError&) {
    return 0;  // the engine's limit, reported to the caller
  }
  size_t total = left.size();
  for (const ravonde::TokenRemoval& r : removed) {
    if (r.text.empty() || r.name.empty()) std::abort();
    total += r.text.size();
  }
  if (total != text.size()) std::abort();
  // What is left is the text in order without the pieces: a subsequence of it.
  size_t at = 0;
  for (char c : left) {
    at = text.find(c, at);
    if (at == std::string::npos) std::abort();
    ++at;
  }
  return 0;
}
