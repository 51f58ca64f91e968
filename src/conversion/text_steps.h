#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "base/currency.h"
#include "base/date_time.h"

namespace ravonde {

// The text steps of a conversion that need no network. ANSI text in and out.

// Replaces every occurrence of `old` that stands in the text as a link of its own: the link
// that `old` begins with must be a whole link of the text, as FindLinks finds it. An occurrence
// that is only the beginning of a longer link ("...?id=1" inside "...?id=12"), or that sits
// inside a link beginning earlier, stays, since changing it would break that link. `old` that
// does not begin with a link is replaced wherever it occurs.
std::string ReplaceLink(std::string_view text, std::string_view old, std::string_view replacement);

// The cleaning before a conversion: remaining-count notes ("【剩余12张】") and the Taobao tokens of
// the first author (a yen sign, 8 to 10 letters or digits, a yen sign) are removed.
std::string CleanBeforeConversion(std::string_view text);
// The same before a quick conversion, where a token is a yen sign, one or more letters or
// digits and the nearest yen sign.
std::string CleanBeforeQuickConversion(std::string_view text);

// " 【剩余%d张】", the note that follows a converted coupon link.
std::string RemainingNote(int32_t remaining);

// The amount as the shortest decimal text: 29.9, 30, 0.05, -1.5.
std::string ShortestAmountText(Currency amount);

// The date as the Chinese system's short date format writes it: "2024/5/1".
std::string ShortDateText(DateTime value);

// The publisher id appended to two-in-one links: "mm_<member>_<site>_<ad zone>", empty while
// no site or ad zone is chosen (-1).
std::string PublisherIdText(int32_t memberId, int32_t siteId, int32_t adZoneId);

}  // namespace ravonde
