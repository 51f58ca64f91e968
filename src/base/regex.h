#pragma once

#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace ravonde {

// Regular expressions of the program. Patterns are written in the source as UTF-8 and are
// converted to the ANSI code page before they are compiled (once per pattern, then cached); they
// match the bytes of ANSI text, so a Chinese character is two bytes. Engine settings for every
// pattern: case-sensitive unless the pattern says (?i); "." matches CR and LF too; "^" and "$"
// match only at the ends of the whole text; repetitions greedy unless followed by "?"; "\d" and
// "\w" are ASCII only. A pattern that does not compile matches nothing.
//
// When the engine gives up on a text (its match, depth or memory limit), the helpers below throw
// RegexError, whose text names the limit: "no match" there could be wrong, and a replacement
// would silently leave a text unchanged that holds a match.

class RegexError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// Group `group` (0: the whole match) of the first match, or empty when there is none.
std::string RegexMatch(std::string_view text, std::string_view pattern, int group = 0);

// Every whole match, left to right, each search starting where the previous match ended.
std::vector<std::string> RegexMatchAll(std::string_view text, std::string_view pattern);

// Where a match stands in the text.
struct RegexSpan {
  size_t begin = 0;
  size_t end = 0;
};

// The first match that begins at `start` or after; the text before `start` is still there for
// lookbehinds. No value when there is none.
std::optional<RegexSpan> RegexSearch(std::string_view text, std::string_view pattern, size_t start);

// Why the pattern does not compile, with the offset where the engine stopped; empty when it
// compiles. For patterns that come from outside the program, to report them.
std::string RegexCompileError(std::string_view pattern);

// Replaces every match, left to right and without overlap, by the replacement taken literally
// (no group references). Text without a match comes back unchanged.
std::string RegexReplace(std::string_view text, std::string_view pattern,
                         std::string_view replacement);

}  // namespace ravonde
