#include "conversion/token_patterns.h"

#include <filesystem>
#include <fstream>
#include <optional>
#include <system_error>

#include "base/regex.h"
#include "base/small_file.h"

namespace ravonde {
namespace {

constexpr std::string_view kUnnamed = "口令";

std::string LineProblem(size_t line, const std::string& what) {
  return "第" + std::to_string(line) + "行：" + what;
}

// The pattern as one alternative: its own groups numbered from 1 as when it stands alone (the
// branch reset around the alternatives), its options and quotes kept inside.
std::string Alternative(size_t index, const std::string& pattern) {
  return "(*MARK:" + std::to_string(index) + ")(?:" + pattern + ")";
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

    Pattern entry;
    const size_t tab = line.find('\t');
    entry.name =
        tab == std::string_view::npos ? std::string(kUnnamed) : std::string(line.substr(0, tab));
    entry.pattern = std::string(tab == std::string_view::npos ? line : line.substr(tab + 1));
    if (entry.name.empty()) entry.name = kUnnamed;
    if (entry.pattern.empty()) {
      table.problems_.push_back(LineProblem(lineNumber, "没有规则"));
      continue;
    }
    if (entry.pattern.size() > kMaxPatternBytes) {
      table.problems_.push_back(LineProblem(lineNumber, "规则太长"));
      continue;
    }
    if (table.patterns_.size() == kMaxPatterns) {
      table.problems_.push_back(LineProblem(
          lineNumber, "规则超过 " + std::to_string(kMaxPatterns) + " 条，其后的未读取"));
      break;
    }
    if (std::string error = RegexCompileError(entry.pattern); !error.empty()) {
      table.problems_.push_back(LineProblem(lineNumber, entry.name + "：" + error));
      continue;
    }
    table.patterns_.push_back(std::move(entry));
  }

  if (!table.patterns_.empty()) {
    std::string combined = "(?|";
    for (size_t i = 0; i < table.patterns_.size(); ++i) {
      if (i > 0) combined += '|';
      combined += Alternative(i, table.patterns_[i].pattern);
    }
    combined += ')';
    // Patterns that compile alone may still not combine (the same group name in two of them,
    // a quote left open); they then run one after the other, with the same result.
    if (RegexCompileError(combined).empty()) table.combined_ = std::move(combined);
  }
  return table;
}

TokenTable TokenTable::Default() {
  return Parse(DefaultTokenPatterns());
}

std::string TokenTable::Remove(std::string_view text, std::vector<TokenRemoval>& removed) const {
  if (patterns_.empty()) return std::string(text);

  auto removeSpans = [&removed](std::string_view from, const std::vector<RegexSpan>& spans,
                                auto nameOf) {
    std::string out;
    size_t copied = 0;
    for (const RegexSpan& span : spans) {
      if (span.end == span.begin) continue;  // a pattern that matches nothing removes nothing
      out.append(from.substr(copied, span.begin - copied));
      removed.push_back(
          {nameOf(span), std::string(from.substr(span.begin, span.end - span.begin))});
      copied = span.end;
    }
    out.append(from.substr(copied));
    return out;
  };

  if (!combined_.empty()) {
    return removeSpans(text, RegexFindAll(text, combined_), [this](const RegexSpan& span) {
      // A pattern with marks of its own leaves its last one; that is no index of ours.
      size_t index = patterns_.size();
      if (!span.mark.empty() && span.mark.find_first_not_of("0123456789") == std::string::npos &&
          span.mark.size() < 6) {
        index = std::stoul(span.mark);
      }
      return index < patterns_.size() ? patterns_[index].name : std::string(kUnnamed);
    });
  }
  std::string out(text);
  for (const Pattern& pattern : patterns_) {
    out = removeSpans(out, RegexFindAll(out, pattern.pattern),
                      [&pattern](const RegexSpan&) { return pattern.name; });
  }
  return out;
}

TokenTable TokenTable::Load(const std::string& file) {
  std::error_code error;
  if (!std::filesystem::exists(file, error) && !error) {
    // Written whole under another name first, so that a file half written is never read.
    const std::string partial = file + ".new";
    {
      std::ofstream out(partial, std::ios::binary | std::ios::trunc);
      out << DefaultTokenPatterns();
    }
    std::filesystem::rename(partial, file, error);
    if (error) std::filesystem::remove(partial, error);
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
