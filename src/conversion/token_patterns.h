#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "base/regex.h"
#include "base/regex_searcher.h"
#include "base/regex_start_filter.h"

namespace ravonde {

// The engine gave up on a pattern of the table (its match limit): the table is at fault, not the
// text. line: the pattern's line in the table's text; name: its name (UTF-8).
class TokenPatternError : public RegexError {
 public:
  TokenPatternError(size_t patternLine, std::string patternName, const std::string& what)
      : RegexError(what), line(patternLine), name(std::move(patternName)) {}
  size_t line;
  std::string name;
};

// One thing a token table removed from a text: the name of its pattern (UTF-8), the text
// removed (as the text was, ANSI) and where it began in the text.
struct TokenRemoval {
  std::string name;
  std::string text;
  size_t at = 0;
};

// The table of token patterns of the enhanced recognition: the tokens, share codes and their
// variants that the first author's text carries besides the yen-sign tokens. A table comes from
// a text that the user can edit (see token_patterns.txt for its format).
class TokenTable {
 public:
  static constexpr size_t kMaxFileBytes = 64 * 1024;
  static constexpr size_t kMaxPatterns = 500;
  static constexpr size_t kMaxPatternBytes = 2000;

  // The table of a text in the format of the file (UTF-8). Lines that give no pattern that
  // compiles are left out, each named in Problems().
  static TokenTable Parse(std::string_view text);
  // The table that comes with the program.
  static TokenTable Default();
  // The table of the file; the file is first written with the table that comes with the
  // program when there is none, so that the user finds it to extend. A file that cannot be read
  // or is too large gives the program's table, with the reason in Problems().
  static TokenTable Load(const std::string& file);

  // The text without the tokens the table finds, left to right; each removal in `removed`, in
  // order. A match that begins or ends inside a character of the text is no token. Throws
  // TokenPatternError when the engine gives up on a pattern (its match limit): a pattern that
  // backtracks without end is reported, not waited for.
  std::string Remove(std::string_view text, std::vector<TokenRemoval>& removed) const;

  // The same table searching each pattern over the whole text, without the filters that let
  // most places of a text go untried: what the filtered search must agree with.
  TokenTable WithoutFilters() const;

  size_t size() const { return patterns_.size(); }
  // What was wrong with lines of the text, one message each ("第3行：..."), UTF-8.
  const std::vector<std::string>& Problems() const { return problems_; }

 private:
  struct Pattern {
    std::string name;
    RegexSearcher searcher;
    size_t line = 0;
  };
  // One form of a filtered pattern's factor, found under its first byte.
  struct Probe {
    size_t pattern = 0;
    std::array<ByteSet, kMaxFactorLength - 1> rest;  // the bytes after the first
    size_t restLength = 0;
    ByteSet before;
    size_t nearest = 0;
    size_t farthest = 0;
  };
  // The places of a text where the filtered patterns' matches may be tried: pattern i's, in
  // order, from at[begin[i]] to before at[begin[i + 1]].
  struct Places {
    std::vector<size_t> at;
    std::vector<size_t> begin;
    std::span<const size_t> Of(size_t pattern, size_t from) const;
  };

  void IndexFilters();
  // For each filtered pattern, the places of the text where a match may be tried, in order.
  Places FilteredPlaces(std::string_view text) const;

  std::vector<Pattern> patterns_;
  std::vector<std::string> problems_;
  std::array<std::vector<Probe>, 256> probes_;  // by first byte
  // Bit b0 * 256 + b1: a probe begins with b0 and allows b1 after it.
  std::vector<uint64_t> pairs_ = std::vector<uint64_t>(256 * 256 / 64);
  std::vector<bool> filtered_;  // by pattern
};

// The text of the table that comes with the program.
std::string_view DefaultTokenPatterns();

}  // namespace ravonde
