#pragma once

#include <cstddef>
#include <memory>
#include <optional>
#include <string_view>

#include "base/regex.h"

namespace ravonde {

struct CompiledPattern;

// RegexSearch with a pattern looked up once, for a caller that searches with it again and again:
// the lookup costs as much as a search of a short text.
class RegexSearcher {
 public:
  explicit RegexSearcher(std::string_view pattern);
  std::optional<RegexSpan> Search(std::string_view text, size_t start) const;

 private:
  std::shared_ptr<const CompiledPattern> compiled_;
};

}  // namespace ravonde
