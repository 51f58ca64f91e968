/*
 * Cuts text and HTML out of raw clipboard blocks as views into the caller's bytes, which must
 * outlive the result.
 */
#include "platform/clipboard.h"

#include <charconv>

#include "base/regex.h"

namespace ravonde {
namespace {

std::optional<size_t> HeaderOffset(std::string_view block, const char* name) {
  std::string digits = RegexMatch(block, std::string(name) + ":(\\d+)", 1);
  size_t value = 0;
  auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), value);
  // A number too large for size_t is refused like a missing one.
  if (digits.empty() || error != std::errc() || end != digits.data() + digits.size()) {
    return std::nullopt;
  }
  return value;
}

}  // namespace

std::string_view UpToZero(std::string_view bytes) {
  return bytes.substr(0, bytes.find('\0'));
}

std::optional<std::string_view> HtmlOfClipboardBlock(std::string_view block) {
  std::optional<size_t> start = HeaderOffset(block, "StartHTML");
  std::optional<size_t> end = HeaderOffset(block, "EndHTML");
  // With end bounded by the block and start by end, the subtraction below cannot wrap: offsets 50
  // and 40 give no value.
  if (!start || !end || *end < *start || *end > block.size()) return std::nullopt;
  return block.substr(*start, *end - *start);
}

}  // namespace ravonde
