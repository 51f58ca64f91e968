#pragma once

#include <cstddef>
#include <memory>
#include <optional>
#include <span>
#include <string_view>

#include "base/regex.h"

namespace ravonde {

struct CompiledPattern;
struct StartFilter;

// RegexSearch with a pattern looked up once, for a caller that searches with it again and again:
// the lookup costs as much as a search of a short text.
class RegexSearcher {
 public:
  explicit RegexSearcher(std::string_view pattern);
  std::optional<RegexSpan> Search(std::string_view text, size_t start) const;

  // What every match holds near where it begins (see regex_start_filter.h); null when the
  // pattern has no such filter.
  const StartFilter* Filter() const;
  // The first match tried at one of `places` only (in order), as Search would find it there;
  // for a pattern with a filter, whose search need only try the places the filter leaves.
  std::optional<RegexSpan> SearchAt(std::string_view text, std::span<const size_t> places) const;

 private:
  std::shared_ptr<const CompiledPattern> compiled_;
};

}  // namespace ravonde
