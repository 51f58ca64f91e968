#include "conversion/token_patterns.h"

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <optional>
#include <system_error>

#include "base/codepage.h"
#include "base/file_path.h"
#include "base/regex.h"
#include "base/small_file.h"
#include "base/table_lines.h"
#include "platform/file_digest.h"
#include "platform/replace_file.h"

namespace ravonde {
namespace {

constexpr std::string_view kUnnamed = "口令";

// Where the text's characters begin, and its end: a pattern works on bytes and can match from
// the trail byte of one character into the next, where a removal would leave broken characters.
class CharacterStarts {
 public:
  explicit CharacterStarts(std::string_view text) : text_(text) {}

  bool At(size_t at) {
    if (starts_.empty()) {
      // A byte below 30, or from 3A to 3F, is no part of a longer character: the characters are
      // read from the last such byte before `at`, when there is one near.
      size_t from = at;
      while (from > 0 && at - from < kNear && !StandsAlone(from - 1)) --from;
      if (from == 0 || StandsAlone(from - 1)) {
        while (from < at) from += AnsiCharacterLength(text_, from);
        return from == at;
      }
      // Far from any: the whole text is read once, for this and every later question.
      starts_.assign(text_.size() + 1, false);
      for (size_t start = 0; start < text_.size(); start += AnsiCharacterLength(text_, start)) {
        starts_[start] = true;
      }
      starts_[text_.size()] = true;
    }
    return starts_[at];
  }

 private:
  static constexpr size_t kNear = 64;
  bool StandsAlone(size_t at) const {
    const auto c = static_cast<unsigned char>(text_[at]);
    return c < 0x30 || (c >= 0x3A && c <= 0x3F);
  }

  std::string_view text_;
  std::vector<bool> starts_;
};

// Two bytes as one number, in the machine's order: one load where the text is scanned.
uint16_t PairAt(const unsigned char* bytes) {
  uint16_t pair;
  std::memcpy(&pair, bytes, sizeof pair);
  return pair;
}

std::string LineProblem(size_t line, const std::string& what) {
  return "第" + std::to_string(line) + "行：" + what;
}

}  // namespace

TokenTable TokenTable::Parse(std::string_view text) {
  TokenTable table;
  if (text.size() > kMaxFileBytes) {
    table.problems_.push_back("规则文件超过 " + std::to_string(kMaxFileBytes) + " 字节，未读取");
    return table;
  }
  ForEachTableLine(text, [&](size_t lineNumber, std::string_view line) {
    const size_t tab = line.find('\t');
    std::string name =
        tab == std::string_view::npos ? std::string(kUnnamed) : std::string(line.substr(0, tab));
    const std::string_view pattern = tab == std::string_view::npos ? line : line.substr(tab + 1);
    if (name.empty()) name = kUnnamed;
    if (pattern.empty()) {
      table.problems_.push_back(LineProblem(lineNumber, "没有规则"));
      return true;
    }
    if (pattern.size() > kMaxPatternBytes) {
      table.problems_.push_back(LineProblem(lineNumber, "规则太长"));
      return true;
    }
    if (table.patterns_.size() == kMaxPatterns) {
      table.problems_.push_back(LineProblem(
          lineNumber, "规则超过 " + std::to_string(kMaxPatterns) + " 条，其后的未读取"));
      return false;
    }
    if (std::string error = RegexCompileError(pattern); !error.empty()) {
      table.problems_.push_back(LineProblem(lineNumber, name + "：" + error));
      return true;
    }
    table.patterns_.push_back({std::move(name), RegexSearcher(pattern), lineNumber});
    return true;
  });
  table.IndexFilters();
  return table;
}

void TokenTable::IndexFilters() {
  filtered_.assign(patterns_.size(), false);
  for (size_t i = 0; i < patterns_.size(); ++i) {
    const StartFilter* filter = patterns_[i].searcher.Filter();
    if (filter == nullptr) continue;
    filtered_[i] = true;
    for (const StartFactor& factor : filter->factors) {
      for (const std::vector<ByteSet>& sequence : factor.sequences) {
        Probe probe{i, {}, sequence.size() - 1, factor.before, factor.nearest, factor.farthest};
        std::copy(sequence.begin() + 1, sequence.end(), probe.rest.begin());
        for (size_t byte = 0; byte < 256; ++byte) {
          if (!sequence.front().test(byte)) continue;
          probes_[byte].push_back(probe);
          for (size_t next = 0; next < 256; ++next) {
            if (probe.restLength == 0 || probe.rest[0].test(next)) {
              const unsigned char both[2] = {static_cast<unsigned char>(byte),
                                             static_cast<unsigned char>(next)};
              const uint16_t pair = PairAt(both);
              pairs_[pair / 64] |= uint64_t{1} << (pair % 64);
            }
          }
        }
      }
    }
  }
}

TokenTable TokenTable::WithoutFilters() const {
  TokenTable table = *this;
  table.filtered_.assign(patterns_.size(), false);
  table.probes_ = {};
  table.pairs_.assign(table.pairs_.size(), 0);
  return table;
}

TokenTable::Places TokenTable::FilteredPlaces(std::string_view text) const {
  std::vector<std::pair<size_t, size_t>> found;  // pattern, place
  const auto* bytes = reinterpret_cast<const unsigned char*>(text.data());
  const size_t size = text.size();
  const uint64_t* pairs = pairs_.data();
  for (size_t at = 0; at < size; ++at) {
    // Most pairs of bytes begin no factor: passed over in a loop of their own.
    while (at + 1 < size) {
      const uint16_t pair = PairAt(bytes + at);
      if ((pairs[pair / 64] >> (pair % 64) & 1) != 0) break;
      ++at;
    }
    for (const Probe& probe : probes_[bytes[at]]) {
      if (at < probe.nearest || probe.restLength >= size - at) continue;
      if (at > 0 && !probe.before.test(bytes[at - 1])) continue;
      bool holds = true;
      for (size_t k = 0; k < probe.restLength && holds; ++k) {
        holds = probe.rest[k].test(bytes[at + 1 + k]);
      }
      if (!holds) continue;
      for (size_t place = at - std::min(at, probe.farthest); place <= at - probe.nearest; ++place) {
        found.emplace_back(probe.pattern, place);
      }
    }
  }
  // By pattern, each pattern's in the order found; a factor that stands for several places, or
  // two factors, can give one out of order or twice.
  Places places;
  places.begin.assign(patterns_.size() + 1, 0);
  for (const auto& entry : found) ++places.begin[entry.first + 1];
  for (size_t i = 0; i < patterns_.size(); ++i) places.begin[i + 1] += places.begin[i];
  places.at.resize(found.size());
  std::vector<size_t> filled(places.begin.begin(), places.begin.end() - 1);
  for (const auto& [pattern, place] : found) places.at[filled[pattern]++] = place;
  size_t kept = 0;
  for (size_t i = 0; i < patterns_.size(); ++i) {
    const auto first = places.at.begin() + static_cast<std::ptrdiff_t>(places.begin[i]);
    const auto last = places.at.begin() + static_cast<std::ptrdiff_t>(places.begin[i + 1]);
    if (!std::is_sorted(first, last)) std::sort(first, last);
    places.begin[i] = kept;
    const auto end = std::unique(first, last);
    kept = static_cast<size_t>(
        std::move(first, end, places.at.begin() + static_cast<std::ptrdiff_t>(kept)) -
        places.at.begin());
  }
  places.begin[patterns_.size()] = kept;
  places.at.resize(kept);
  return places;
}

std::span<const size_t> TokenTable::Places::Of(size_t pattern, size_t from) const {
  const auto first = at.begin() + static_cast<std::ptrdiff_t>(begin[pattern]);
  const auto last = at.begin() + static_cast<std::ptrdiff_t>(begin[pattern + 1]);
  return {std::lower_bound(first, last, from), last};
}

TokenTable TokenTable::Default() {
  return Parse(DefaultTokenPatterns());
}

std::string TokenTable::Remove(std::string_view text, std::vector<TokenRemoval>& removed) const {
  // As one alternation of the patterns would, but each pattern searched on its own, where the
  // engine can skip ahead to the bytes its pattern begins with: the leftmost token of any
  // pattern goes first, the earlier line where two begin at one place, and the search goes on
  // after it. A pattern's next match stays good until the search passes its beginning.
  // A pattern with a filter is tried only at the places its filter leaves: the same matches,
  // without a pass over the whole text for each pattern.
  const size_t count = patterns_.size();
  std::vector<std::optional<RegexSpan>> next(count);
  std::vector<bool> searched(count, false);
  const Places places = FilteredPlaces(text);
  auto search = [&](size_t i, size_t from) -> std::optional<RegexSpan> {
    if (!filtered_[i]) return patterns_[i].searcher.Search(text, from);
    return patterns_[i].searcher.SearchAt(text, places.Of(i, from));
  };
  CharacterStarts starts(text);
  auto nextOf = [&](size_t i, size_t from) -> const std::optional<RegexSpan>& {
    if (searched[i] && (!next[i] || next[i]->begin >= from)) return next[i];
    searched[i] = true;
    try {
      next[i] = search(i, from);
      // A pattern that matches nothing at a place removes nothing there, nor one that begins
      // or ends inside a character.
      while (next[i] && (next[i]->end == next[i]->begin || !starts.At(next[i]->begin) ||
                         !starts.At(next[i]->end))) {
        next[i] = search(i, next[i]->begin + 1);
      }
    } catch (const RegexError& error) {
      throw TokenPatternError(patterns_[i].line, patterns_[i].name, error.what());
    }
    return next[i];
  };

  std::string out;
  size_t copied = 0;
  for (;;) {
    size_t first = count;
    for (size_t i = 0; i < count; ++i) {
      const std::optional<RegexSpan>& span = nextOf(i, copied);
      if (span && (first == count || span->begin < next[first]->begin)) first = i;
    }
    if (first == count) break;
    const RegexSpan span = *next[first];
    out.append(text.substr(copied, span.begin - copied));
    removed.push_back({patterns_[first].name,
                       std::string(text.substr(span.begin, span.end - span.begin)), span.begin});
    copied = span.end;
  }
  out.append(text.substr(copied));
  return out;
}

namespace {

// The tables that earlier versions wrote, by their SHA-256. A file that is still one of them was
// never edited: it gives way to this version's table, so that its user gets the forms added
// since. An edited one stays the user's.
constexpr const char* kEarlierDefaultTables[] = {
    "eff88695007ad2ebda97ffd2c053e6a4e5be95a15759d1f04565e252655da0ad",
    "5cee6887bba7fa844fc0bf261566a9338a4c875e95f13355b6223a2f812ee6aa",
};

bool IsEarlierDefaultTable(const std::string& file) {
  const std::string digest = FileSha256(file);
  for (const char* earlier : kEarlierDefaultTables) {
    if (digest == earlier) return true;
  }
  return false;
}

}  // namespace

TokenTable TokenTable::Load(const std::string& file) {
  std::error_code error;
  const bool missing = !std::filesystem::exists(FilePath(file), error) && !error;
  if (missing || IsEarlierDefaultTable(file)) {
    // Written whole beside it first, so that a file half written is never read.
    std::string reason;
    WriteFileReplacing(file, DefaultTokenPatterns(), reason);
    return TokenTable::Default();
  }
  std::optional<std::string> text = ReadSmallFile(file, TokenTable::kMaxFileBytes);
  if (!text) {
    TokenTable table = TokenTable::Default();
    table.problems_.insert(table.problems_.begin(), "无法读取规则文件（不存在、不可读或超过 " +
                                                        std::to_string(TokenTable::kMaxFileBytes) +
                                                        " 字节），使用内置规则");
    return table;
  }
  return TokenTable::Parse(*text);
}

}  // namespace ravonde
