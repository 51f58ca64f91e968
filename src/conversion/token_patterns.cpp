#include "conversion/token_patterns.h"

#include <filesystem>
#include <optional>
#include <system_error>

#include "base/codepage.h"
#include "base/file_path.h"
#include "base/regex.h"
#include "base/small_file.h"
#include "platform/file_digest.h"
#include "platform/replace_file.h"

namespace ravonde {
namespace {

constexpr std::string_view kUnnamed = "口令";

// Where the text's characters begin, and its end: a pattern works on bytes and can match from
// the trail byte of one character into the next, where a removal would leave broken characters.
std::vector<bool> CharacterStarts(std::string_view text) {
  std::vector<bool> starts(text.size() + 1, false);
  for (size_t at = 0; at < text.size(); at += AnsiCharacterLength(text, at)) starts[at] = true;
  starts[text.size()] = true;
  return starts;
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
  size_t lineNumber = 0;
  while (!text.empty()) {
    ++lineNumber;
    const size_t end = text.find('\n');
    std::string_view line = text.substr(0, end);
    text = end == std::string_view::npos ? std::string_view() : text.substr(end + 1);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    if (line.empty() || line.front() == '#') continue;

    const size_t tab = line.find('\t');
    std::string name =
        tab == std::string_view::npos ? std::string(kUnnamed) : std::string(line.substr(0, tab));
    const std::string_view pattern = tab == std::string_view::npos ? line : line.substr(tab + 1);
    if (name.empty()) name = kUnnamed;
    if (pattern.empty()) {
      table.problems_.push_back(LineProblem(lineNumber, "没有规则"));
      continue;
    }
    if (pattern.size() > kMaxPatternBytes) {
      table.problems_.push_back(LineProblem(lineNumber, "规则太长"));
      continue;
    }
    if (table.patterns_.size() == kMaxPatterns) {
      table.problems_.push_back(LineProblem(
          lineNumber, "规则超过 " + std::to_string(kMaxPatterns) + " 条，其后的未读取"));
      break;
    }
    if (std::string error = RegexCompileError(pattern); !error.empty()) {
      table.problems_.push_back(LineProblem(lineNumber, name + "：" + error));
      continue;
    }
    table.patterns_.push_back({std::move(name), RegexSearcher(pattern), lineNumber});
  }

  return table;
}

TokenTable TokenTable::Default() {
  return Parse(DefaultTokenPatterns());
}

std::string TokenTable::Remove(std::string_view text, std::vector<TokenRemoval>& removed) const {
  // As one alternation of the patterns would, but each pattern searched on its own, where the
  // engine can skip ahead to the bytes its pattern begins with: the leftmost token of any
  // pattern goes first, the earlier line where two begin at one place, and the search goes on
  // after it. A pattern's next match stays good until the search passes its beginning.
  const size_t count = patterns_.size();
  std::vector<std::optional<RegexSpan>> next(count);
  std::vector<bool> searched(count, false);
  const std::vector<bool> starts = CharacterStarts(text);
  auto nextOf = [&](size_t i, size_t from) -> const std::optional<RegexSpan>& {
    if (searched[i] && (!next[i] || next[i]->begin >= from)) return next[i];
    searched[i] = true;
    try {
      next[i] = patterns_[i].searcher.Search(text, from);
      // A pattern that matches nothing at a place removes nothing there, nor one that begins
      // or ends inside a character.
      while (next[i] &&
             (next[i]->end == next[i]->begin || !starts[next[i]->begin] || !starts[next[i]->end])) {
        next[i] = patterns_[i].searcher.Search(text, next[i]->begin + 1);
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
