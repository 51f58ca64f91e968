// Arbitrary bytes as a table of token patterns the user wrote, and as a text: the table reads
// without crashing, and removing its tokens takes away exactly the pieces it names, each where
// it says, and nothing else (the text left and the pieces, put back in their places, are the
// text). A text that is valid GB18030 stays valid: no piece begins or ends inside a character.
// And the patterns tried only where their filters let them be find what searching each over
// the whole text finds.
//
// Input: the table, a zero byte, the text. Without a zero byte, the program's table runs on the
// whole input as a text.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "base/codepage.h"
#include "base/regex.h"
#include "conversion/token_patterns.h"

namespace {

// Valid when the bytes come back unchanged through UTF-8: a byte that begins no character, or a
// character cut short, comes back as "?".
bool IsValidGb18030(const std::string& bytes) {
  const std::string utf8 = ravonde::AnsiToUtf8Text(bytes, "GB18030");
  return ravonde::Utf8ToAnsiText(utf8, "GB18030") == bytes;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string input(reinterpret_cast<const char*>(data), size);
  const size_t split = input.find('\0');
  static const ravonde::TokenTable programs = ravonde::TokenTable::Default();
  const ravonde::TokenTable own = split == std::string::npos
                                      ? ravonde::TokenTable()
                                      : ravonde::TokenTable::Parse(input.substr(0, split));
  const ravonde::TokenTable& table = split == std::string::npos ? programs : own;
  const std::string text = split == std::string::npos ? input : input.substr(split + 1);

  std::vector<ravonde::TokenRemoval> removed, wholeRemoved;
  std::string left, wholeLeft;
  try {
    left = table.Remove(text, removed);
    wholeLeft = table.WithoutFilters().Remove(text, wholeRemoved);
  } catch (const ravonde::RegexError&) {
    return 0;  // the engine's limit, reported to the caller
  }
  // Trying the patterns only where their filters let them be finds what the whole search finds.
  if (left != wholeLeft || removed.size() != wholeRemoved.size()) std::abort();
  for (size_t i = 0; i < removed.size(); ++i) {
    if (removed[i].at != wholeRemoved[i].at || removed[i].name != wholeRemoved[i].name) {
      std::abort();
    }
  }
  std::string rebuilt;
  size_t kept = 0;  // of the text left, put back so far
  size_t end = 0;   // of the last piece in the text
  for (const ravonde::TokenRemoval& r : removed) {
    if (r.text.empty() || r.name.empty() || r.at < end) std::abort();
    if (text.compare(r.at, r.text.size(), r.text) != 0) std::abort();
    const size_t between = r.at - end;
    if (kept + between > left.size()) std::abort();
    rebuilt += left.substr(kept, between);
    rebuilt += r.text;
    kept += between;
    end = r.at + r.text.size();
  }
  rebuilt += left.substr(kept);
  if (rebuilt != text) std::abort();

  if (IsValidGb18030(text) && !IsValidGb18030(left)) std::abort();
  return 0;
}
