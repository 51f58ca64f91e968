#include "base/regex.h"

#define PCRE2_CODE_UNIT_WIDTH 8
#include <pcre2.h>

#include <memory>
#include <mutex>
#include <shared_mutex>
#include <unordered_map>

#include "base/codepage.h"
#include "base/object_pool.h"
#include "base/regex_searcher.h"
#include "base/regex_start_filter.h"

namespace ravonde {

// The engine's code of a pattern, searching or tried at one place only.
struct PatternCode {
  pcre2_code* code = nullptr;
  bool jit = false;
};

struct CompiledPattern {
  PatternCode search;   // code null: the pattern does not compile and matches nothing
  std::string error;    // why it does not
  uint32_t groups = 0;  // capture groups, not counting group 0
  // Only for a pattern with a filter, whose matches are tried where the filter lets them be.
  PatternCode anchored;
  std::optional<StartFilter> filter;

  CompiledPattern() = default;
  CompiledPattern(const CompiledPattern&) = delete;
  CompiledPattern& operator=(const CompiledPattern&) = delete;
  ~CompiledPattern() {
    pcre2_code_free(search.code);
    pcre2_code_free(anchored.code);
  }
};

namespace {

// Byte-wise matching: no UTF or Unicode properties, so "\d" and "\w" stay ASCII and a Chinese
// character is two bytes. NEVER_UTF keeps a "(*UTF)" in a pattern from switching that on.
constexpr uint32_t kCompileOptions =
    PCRE2_DOTALL | PCRE2_DOLLAR_ENDONLY | PCRE2_NEVER_UTF | PCRE2_NEVER_UCP;

// Patterns are few and fixed in the program; the bound only matters for patterns from outside
// (the command line, fuzzing), which would otherwise pile up.
constexpr size_t kMaxCachedPatterns = 512;

// Room for the backtracking of long texts under lazy and repeated groups; reserved as address
// space, so it costs little until it is used.
constexpr size_t kJitStackStart = 64 * 1024;
constexpr size_t kJitStackMax = 64 * 1024 * 1024;

bool IsAsciiPunctuation(unsigned char c) {
  return c < 0x80 && c > 0x20 && !(c >= '0' && c <= '9') && !(c >= 'A' && c <= 'Z') &&
         !(c >= 'a' && c <= 'z');
}

// The pattern in the ANSI code page. A non-ASCII character of the source stands for its own
// bytes: a trail byte of a double-byte character can be an ASCII sign such as "\" or "|", and a
// character the code page lacks becomes "?", so such bytes are escaped.
std::string PatternToAnsi(std::string_view utf8) {
  std::string out;
  out.reserve(utf8.size());
  for (size_t i = 0; i < utf8.size();) {
    unsigned char lead = static_cast<unsigned char>(utf8[i]);
    if (lead < 0x80) {
      out += static_cast<char>(lead);
      ++i;
      continue;
    }
    size_t length = lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : lead >= 0xC0 ? 2 : 1;
    size_t end = i + 1;
    while (end < utf8.size() && end - i < length &&
           (static_cast<unsigned char>(utf8[end]) & 0xC0) == 0x80) {
      ++end;
    }
    for (unsigned char c : Utf8ToAnsiText(utf8.substr(i, end - i))) {
      if (IsAsciiPunctuation(c)) out += '\\';
      out += static_cast<char>(c);
    }
    i = end;
  }
  return out;
}

PatternCode CompileCode(const std::string& ansi, uint32_t options, int& error, PCRE2_SIZE& offset) {
  PatternCode out;
  out.code = pcre2_compile(reinterpret_cast<PCRE2_SPTR>(ansi.data()), ansi.size(), options, &error,
                           &offset, nullptr);
  // Without JIT (not built in, or out of executable memory) the interpreter matches alone.
  if (out.code != nullptr) out.jit = pcre2_jit_compile(out.code, PCRE2_JIT_COMPLETE) == 0;
  return out;
}

std::shared_ptr<const CompiledPattern> Compile(std::string_view utf8Pattern) {
  auto compiled = std::make_shared<CompiledPattern>();
  std::string ansi = PatternToAnsi(utf8Pattern);
  int error = 0;
  PCRE2_SIZE offset = 0;
  compiled->search = CompileCode(ansi, kCompileOptions, error, offset);
  if (compiled->search.code == nullptr) {
    PCRE2_UCHAR reason[256] = {};
    pcre2_get_error_message(error, reason, sizeof reason);
    compiled->error = reinterpret_cast<const char*>(reason) + std::string(" (at offset ") +
                      std::to_string(offset) + ")";
    return compiled;
  }
  pcre2_pattern_info(compiled->search.code, PCRE2_INFO_CAPTURECOUNT, &compiled->groups);
  compiled->filter = ReadStartFilter(ansi);
  if (compiled->filter) {
    compiled->anchored = CompileCode(ansi, kCompileOptions | PCRE2_ANCHORED, error, offset);
    if (compiled->anchored.code == nullptr) compiled->filter.reset();
  }
  return compiled;
}

class PatternCache {
 public:
  std::shared_ptr<const CompiledPattern> Get(std::string_view utf8Pattern) {
    // Keyed by code page too: the same source pattern has other bytes under another one.
    std::string key = AnsiCodePage();
    key += '\0';
    key += utf8Pattern;
    {
      std::shared_lock lock(mutex_);
      auto it = patterns_.find(key);
      if (it != patterns_.end()) return it->second;
    }
    auto compiled = Compile(utf8Pattern);
    std::unique_lock lock(mutex_);
    if (patterns_.size() >= kMaxCachedPatterns) patterns_.clear();
    return patterns_.emplace(std::move(key), std::move(compiled)).first->second;
  }

 private:
  std::shared_mutex mutex_;
  std::unordered_map<std::string, std::shared_ptr<const CompiledPattern>> patterns_;
};

PatternCache& Cache() {
  static PatternCache cache;
  return cache;
}

// What one thread needs to run a match: the JIT stack, its match context and the match data.
class MatchState {
 public:
  MatchState() {
    context_ = pcre2_match_context_create(nullptr);
    stack_ = pcre2_jit_stack_create(kJitStackStart, kJitStackMax, nullptr);
    if (context_ != nullptr && stack_ != nullptr) {
      pcre2_jit_stack_assign(context_, nullptr, stack_);
    }
  }
  ~MatchState() {
    pcre2_match_data_free(data_);
    pcre2_jit_stack_free(stack_);
    pcre2_match_context_free(context_);
  }
  MatchState(const MatchState&) = delete;
  MatchState& operator=(const MatchState&) = delete;

  // Searches from `start` (with `code`, the pattern's search code or its anchored one); true
  // with the match's offsets in ovector() when there is one.
  bool Search(const CompiledPattern& pattern, std::string_view text, size_t start) {
    return Search(pattern, pattern.search, text, start);
  }
  bool Search(const CompiledPattern& pattern, const PatternCode& code, std::string_view text,
              size_t start) {
    if (code.code == nullptr) return false;
    if (!Reserve(pattern.groups + 1)) Fail(PCRE2_ERROR_NOMEMORY);
    // An empty view may carry no pointer; the library wants one.
    auto subject = reinterpret_cast<PCRE2_SPTR>(text.data() != nullptr ? text.data() : "");
    int rc = pcre2_match(code.code, subject, text.size(), start, 0, data_, context_);
    if (rc < 0 && rc != PCRE2_ERROR_NOMATCH && code.jit) {
      // A JIT failure (its stack, its memory) is no answer: the interpreter decides.
      rc = pcre2_match(code.code, subject, text.size(), start, PCRE2_NO_JIT, data_, context_);
    }
    if (rc == PCRE2_ERROR_NOMATCH) return false;
    if (rc < 0) Fail(rc);
    return true;
  }

  const PCRE2_SIZE* ovector() const { return pcre2_get_ovector_pointer(data_); }

 private:
  [[noreturn]] static void Fail(int rc) {
    PCRE2_UCHAR reason[256] = {};
    pcre2_get_error_message(rc, reason, sizeof reason);
    throw RegexError(std::string("Regular expression gave up: ") +
                     reinterpret_cast<const char*>(reason));
  }

  bool Reserve(uint32_t pairs) {
    if (data_ != nullptr && pcre2_get_ovector_count(data_) >= pairs) return true;
    pcre2_match_data_free(data_);
    data_ = pcre2_match_data_create(pairs, nullptr);
    return data_ != nullptr;
  }

  pcre2_match_context* context_ = nullptr;
  pcre2_jit_stack* stack_ = nullptr;
  pcre2_match_data* data_ = nullptr;
};

ObjectPool<MatchState>& MatchStates() {
  static ObjectPool<MatchState> pool;
  return pool;
}

// Calls onMatch(start, end) for every match from left to right. After an empty match the next
// search starts one byte further, so that empty matches cannot repeat forever.
template <typename OnMatch>
void ForEachMatch(std::string_view text, std::string_view pattern, OnMatch onMatch) {
  auto compiled = Cache().Get(pattern);
  auto lease = MatchStates().Borrow();
  MatchState& state = *lease;
  size_t start = 0;
  while (start <= text.size() && state.Search(*compiled, text, start)) {
    size_t begin = state.ovector()[0];
    size_t end = state.ovector()[1];
    onMatch(begin, end);
    start = end > begin ? end : end + 1;
  }
}

}  // namespace

std::string RegexMatch(std::string_view text, std::string_view pattern, int group) {
  auto compiled = Cache().Get(pattern);
  if (group < 0 || static_cast<uint32_t>(group) > compiled->groups) return {};
  auto lease = MatchStates().Borrow();
  MatchState& state = *lease;
  if (!state.Search(*compiled, text, 0)) return {};
  PCRE2_SIZE begin = state.ovector()[2 * group];
  PCRE2_SIZE end = state.ovector()[2 * group + 1];
  if (begin == PCRE2_UNSET || end <= begin) return {};
  return std::string(text.substr(begin, end - begin));
}

std::vector<std::string> RegexMatchAll(std::string_view text, std::string_view pattern) {
  std::vector<std::string> matches;
  ForEachMatch(text, pattern, [&](size_t begin, size_t end) {
    matches.emplace_back(text.substr(begin, end - begin));
  });
  return matches;
}

std::optional<RegexSpan> RegexSearch(std::string_view text, std::string_view pattern,
                                     size_t start) {
  return RegexSearcher(pattern).Search(text, start);
}

RegexSearcher::RegexSearcher(std::string_view pattern) : compiled_(Cache().Get(pattern)) {}

std::optional<RegexSpan> RegexSearcher::Search(std::string_view text, size_t start) const {
  if (start > text.size()) return std::nullopt;
  auto lease = MatchStates().Borrow();
  MatchState& state = *lease;
  if (!state.Search(*compiled_, text, start)) return std::nullopt;
  return RegexSpan{state.ovector()[0], state.ovector()[1]};
}

const StartFilter* RegexSearcher::Filter() const {
  return compiled_->filter ? &*compiled_->filter : nullptr;
}

std::optional<RegexSpan> RegexSearcher::SearchAt(std::string_view text,
                                                 std::span<const size_t> places) const {
  if (places.empty() || compiled_->anchored.code == nullptr) return std::nullopt;
  auto lease = MatchStates().Borrow();
  MatchState& state = *lease;
  for (size_t at : places) {
    if (at > text.size()) break;
    if (state.Search(*compiled_, compiled_->anchored, text, at)) {
      return RegexSpan{state.ovector()[0], state.ovector()[1]};
    }
  }
  return std::nullopt;
}

std::string RegexCompileError(std::string_view pattern) {
  return Cache().Get(pattern)->error;
}

std::string RegexReplace(std::string_view text, std::string_view pattern,
                         std::string_view replacement) {
  std::string out;
  size_t copied = 0;  // text before this offset is already in out
  bool matched = false;
  ForEachMatch(text, pattern, [&](size_t begin, size_t end) {
    out.append(text, copied, begin - copied);
    out.append(replacement);
    copied = end;
    matched = true;
  });
  if (!matched) return std::string(text);
  out.append(text, copied);
  return out;
}

}  // namespace ravonde
