/*
 * Text steps of the conversions: removing stock notes and tokens, replacing links, and writing
 * amounts, dates and ids as text. Each function works on its arguments alone and returns a new
 * string, so callers chain them by assigning the result back. The quick conversion cleans its text
 * first, then looks for links and passes the working text through ReplaceLink.
 */
#include "conversion/text_steps.h"

#include <cstdio>

#include "alimama/alimama.h"
#include "base/codepage.h"
#include "base/regex.h"
#include "base/text_helpers.h"

namespace ravonde {

// Replaces a link only where it stands as a whole link. When `old` is a 20-byte link, a 23-byte
// link starting with the same bytes stays as it is, which a plain ReplaceAll would damage. An
// `old` that does not begin with a link falls back to ReplaceAll.
std::string ReplaceLink(std::string_view text, std::string_view old, std::string_view replacement) {
  if (old.empty()) return std::string(text);
  const TLinks inOld = TAlimama::FindLinks(std::string(old));
  if (inOld.empty() || !old.starts_with(inOld.front())) return ReplaceAll(text, old, replacement);
  const size_t leadSize = inOld.front().size();

  // FindLinks gives the links in order, each search starting where the last match ended, so
  // the first occurrence of a link from there on is where it was found.
  std::string out;
  size_t copied = 0;
  size_t searchFrom = 0;
  for (const std::string& link : TAlimama::FindLinks(std::string(text))) {
    const size_t at = text.find(link, searchFrom);
    if (at == std::string_view::npos) break;
    searchFrom = at + link.size();
    // Skips a link inside a stretch already replaced, which happens when `old` runs on past its
    // first link.
    if (at < copied || link.size() != leadSize) continue;
    // `old` may be longer than its link, so the text after the link has to match too.
    if (text.substr(at, old.size()) != old) continue;
    out.append(text.substr(copied, at - copied));
    out.append(replacement);
    copied = at + old.size();
  }
  out.append(text.substr(copied));
  return out;
}

std::string CleanBeforeConversion(std::string_view text) {
  std::string cleaned = RegexReplace(text, "【剩余\\d+张】", "");
  return RegexReplace(cleaned, "￥[a-zA-Z0-9]{8,10}￥", "");
}

std::string CleanBeforeQuickConversion(std::string_view text) {
  std::string cleaned = RegexReplace(text, "【剩余\\d+张】", "");
  // Takes tokens of any length from one character on, where CleanBeforeConversion takes only 8 to
  // 10.
  return RegexReplace(cleaned, "￥[a-zA-Z0-9]+?￥", "");
}

std::string RemainingNote(int32_t remaining) {
  static const std::string before = Ansi(" 【剩余");
  static const std::string after = Ansi("张】");
  return before + std::to_string(remaining) + after;
}

std::string ShortestAmountText(Currency amount) {
  // Negated as unsigned, so that even the most negative amount does not overflow.
  const uint64_t magnitude = amount.units < 0 ? 0 - static_cast<uint64_t>(amount.units)
                                              : static_cast<uint64_t>(amount.units);
  const uint64_t scale = Currency::kScale;
  std::string text = (amount.units < 0 ? "-" : "") + std::to_string(magnitude / scale);
  uint64_t fraction = magnitude % scale;
  if (fraction != 0) {
    char digits[8];
    // Padding to four digits keeps leading zeros: a fraction of 500 becomes "0500", then "05" once
    // the trailing zeros go. The loop ends because the fraction is not 0 here.
    std::snprintf(digits, sizeof digits, "%04llu", static_cast<unsigned long long>(fraction));
    std::string decimals = digits;
    while (decimals.back() == '0') decimals.pop_back();
    text += "." + decimals;
  }
  return text;
}

std::string ShortDateText(DateTime value) {
  const DateTimeParts parts = DecodeDateTime(value);
  return std::to_string(parts.year) + "/" + std::to_string(parts.month) + "/" +
         std::to_string(parts.day);
}

std::string PublisherIdText(int32_t memberId, int32_t siteId, int32_t adZoneId) {
  if (siteId == -1 || adZoneId == -1) return {};
  return PromotionId(memberId, siteId, adZoneId);
}

}  // namespace ravonde
