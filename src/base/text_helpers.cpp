/*
 * Converts and compares the short texts that reports and messages are made of: HTML to plain text
 * and back to escaped text, date-times to Unix seconds, cells to numbers. The functions keep no
 * state of their own; the one thing remembered between calls is the ListSortState the caller
 * passes in. Sorting goes from SortListByColumn through CompareCellText, which tries ReadDecimal
 * on both cells and falls back to CompareText. Letter case is folded for ASCII only, so bytes of
 * an ANSI code page are compared exactly, whatever the locale.
 */
#include "base/text_helpers.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <limits>
#include <optional>

#include "base/codepage.h"
#include "base/regex.h"

namespace ravonde {
namespace {

// Takes and returns unsigned char, so that bytes from 0x80 up sort after ASCII instead of counting
// as negative.
unsigned char UpperAscii(unsigned char c) {
  return c >= 'a' && c <= 'z' ? c - 'a' + 'A' : c;
}

bool EqualIgnoringAsciiCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    if (UpperAscii(a[i]) != UpperAscii(b[i])) return false;
  }
  return true;
}

// Replaces every occurrence of `from`, left to right, comparing ASCII letters without regard to
// case and every other byte exactly.
std::string ReplaceIgnoringCase(std::string_view text, std::string_view from, std::string_view to) {
  // `from` must not be empty: an empty one would match at every place without moving i forward.
  // Text put in is not searched again.
  std::string out;
  out.reserve(text.size());
  size_t i = 0;
  while (i < text.size()) {
    if (text.size() - i >= from.size() &&
        EqualIgnoringAsciiCase(text.substr(i, from.size()), from)) {
      out += to;
      i += from.size();
    } else {
      out += text[i++];
    }
  }
  return out;
}

bool IsDigit(char c) {
  return c >= '0' && c <= '9';
}

// A decimal number: optional sign, digits with an optional decimal point, optional exponent.
std::optional<double> ReadDecimal(std::string_view text) {
  // Checks the whole text before from_chars sees it, because from_chars would also take words such
  // as "inf" and "nan" and would stop quietly at trailing characters. A blank anywhere makes the
  // text no number.
  size_t i = 0;
  auto digits = [&] {
    size_t from = i;
    while (i < text.size() && IsDigit(text[i])) ++i;
    return i - from;
  };
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) ++i;
  size_t mantissa = digits();
  if (i < text.size() && text[i] == '.') {
    ++i;
    // Digits on both sides of the point are counted together, so "5." and ".5" are numbers while
    // "." and "-" are not.
    mantissa += digits();
  }
  if (mantissa == 0) return std::nullopt;
  if (i < text.size() && (text[i] == 'e' || text[i] == 'E')) {
    ++i;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) ++i;
    if (digits() == 0) return std::nullopt;
  }
  if (i != text.size()) return std::nullopt;
  // from_chars always takes "." as the point, whatever the locale; it takes no "+".
  std::string_view number = text.front() == '+' ? text.substr(1) : text;
  double value = 0;
  auto result = std::from_chars(number.data(), number.data() + number.size(), value);
  if (result.ec == std::errc::result_out_of_range) {
    // Beyond a double: still ordered by its sign and by whether the exponent is negative.
    size_t e = number.find_first_of("eE");
    // "1e-999" becomes 0, "1e999" infinity and "-1e999" minus infinity. At least one digit was
    // found after the "e", so number[e + 1] exists.
    bool tiny = e != std::string_view::npos && number[e + 1] == '-';
    value = tiny ? 0.0 : std::numeric_limits<double>::infinity();
    if (number.front() == '-') value = -value;
  }
  return value;
}

// The first differing byte decides; when one text begins with the other, the shorter comes first,
// so "ab" sorts before "ABC".
int CompareText(std::string_view a, std::string_view b) {
  size_t n = std::min(a.size(), b.size());
  for (size_t i = 0; i < n; ++i) {
    unsigned char x = UpperAscii(a[i]);
    unsigned char y = UpperAscii(b[i]);
    if (x != y) return x < y ? -1 : 1;
  }
  if (a.size() == b.size()) return 0;
  return a.size() < b.size() ? -1 : 1;
}

std::string WithoutPercent(std::string_view text) {
  std::string out(text);
  out.erase(std::remove(out.begin(), out.end(), '%'), out.end());
  return out;
}

}  // namespace

// Works in a single pass, so the "&" of a reference just written is not escaped again: "<" gives
// "&lt;", and "&lt;" gives "&amp;lt;".
std::string EscapeHtml(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (char c : text) {
    switch (c) {
      case '&':
        out += "&amp;";
        break;
      case '<':
        out += "&lt;";
        break;
      case '>':
        out += "&gt;";
        break;
      case '"':
        out += "&quot;";
        break;
      case '\'':
        out += "&#39;";
        break;
      default:
        out += c;
    }
  }
  return out;
}

// The order of the steps matters: line breaks are taken from their tags before the last pattern
// strips all tags, and trimming comes last because removed tags can leave blanks at the ends.
std::string HtmlToText(std::string_view html) {
  std::string text(html);
  // Only these three spellings give a line break here; a <br> with attributes is dropped with the
  // other tags.
  for (const char* br : {"<br>", "<br />", "<br/>"}) text = ReplaceIgnoringCase(text, br, "\r\n");
  text = RegexReplace(text, "(?i)<p>", "\r\n");

  // In this order: "&amp;" after the others, so "&amp;lt;" gives "&lt;".
  const std::pair<std::string, std::string> entities[] = {
      {"&nbsp;", " "},         {"&lt;", "<"},          {"&gt;", ">"},
      {"&quot;", "\""},        {"&apos;", "'"},        {"&amp;", "&"},
      {"&middot;", Ansi("·")}, {"&ldquo;", Ansi("“")}, {"&rdquo;", Ansi("”")},
  };
  for (const auto& [entity, character] : entities) {
    text = ReplaceIgnoringCase(text, entity, character);
  }

  // These go together with their content, and before the general tag pattern, which would take
  // only the tags and leave the text of a style or script in the result.
  for (const char* element : {"(?i)<!--.*?>.*?-->", "(?i)<style.*?>.*?</style>",
                              "(?i)<iframe .*?>.*?</iframe>", "(?i)<script .*?>.*?</script>"}) {
    text = RegexReplace(text, element, "");
  }
  text = RegexReplace(text, "<.+?>", "");
  // Trim returns a view into the local text, so the result is copied out before that text is gone.
  return std::string(Trim(text));
}

int64_t ToUnixSeconds(DateTime value) {
  if (value == 0) value = NowLocal();
  // nearbyint rounds halves to even in the default rounding mode.
  double seconds = std::nearbyint((value - kUnixEpochDay) * 86400.0);
  // Outside the 64-bit range (or not a number) there is no answer; keep the cast defined.
  constexpr double kLimit = 9223372036854775808.0;  // 2^63
  // Written as a negation so that a NaN, for which every comparison is false, also ends here and
  // gives the smallest value.
  if (!(seconds >= -kLimit)) return std::numeric_limits<int64_t>::min();
  // The largest int64_t has no exact double, but 2^63 has, so the test is "at or above 2^63".
  if (seconds >= kLimit) return std::numeric_limits<int64_t>::max();
  return static_cast<int64_t>(seconds);
}

// Second 43200 gives 25569.5, noon of the epoch day. Second 0 gives 25569, not the 0 that
// ToUnixSeconds takes for the current time.
DateTime FromUnixSeconds(int64_t seconds) {
  return static_cast<double>(seconds) / 86400.0 + kUnixEpochDay;
}

int64_t TextToInt64(std::string_view text) {
  // from_chars takes a leading "-" but not "+".
  if (!text.empty() && text.front() == '+') {
    // Once the "+" is gone, "+-5" would read as -5, so a second sign is refused here.
    text.remove_prefix(1);
    if (!text.empty() && text.front() == '-') return 0;
  }
  int64_t value = 0;
  auto result = std::from_chars(text.data(), text.data() + text.size(), value);
  // The number must reach the end of the text: "12a", " 12" and an empty text all give 0, which a
  // caller cannot tell from a real "0".
  if (result.ec != std::errc() || result.ptr != text.data() + text.size()) return 0;
  return value;
}

// "50%" against "9" compares 50 with 9 and gives 1, where text order would give -1. One cell that
// is not a number is enough to compare both as text, with their "%" signs kept.
int CompareCellText(std::string_view a, std::string_view b) {
  auto x = ReadDecimal(WithoutPercent(a));
  auto y = ReadDecimal(WithoutPercent(b));
  if (x && y) return *x > *y ? 1 : *x < *y ? -1 : 0;
  return CompareText(a, b);
}

// Clicks on column 2 of a new list: the first stores -3 and sorts descending; the second finds 3
// equal to abs(-3), sorts ascending because -3 is not positive, and stores 3; the third sorts
// descending again. A click on another column starts over with descending. The + 1 keeps column 0
// apart from the 0 of a new list. A negative column changes neither rows nor state.
void SortListByColumn(ListRows& rows, int column, ListSortState& state) {
  if (column < 0) return;
  bool descending;
  if (column + 1 == std::abs(state.s)) {
    descending = state.s > 0;
    state.s = -state.s;
  } else {
    state.s = -(column + 1);
    descending = true;
  }
  auto cell = static_cast<size_t>(column);
  std::stable_sort(rows.begin(), rows.end(), [&](const auto& first, const auto& second) {
    if (first.size() <= cell || second.size() <= cell) return false;
    int order = CompareCellText(first[cell], second[cell]);
    return descending ? order > 0 : order < 0;
  });
}

// The result points into the caller's text and is valid only as long as that is. The casts keep
// bytes from 0x80 up from counting as negative and being trimmed.
std::string_view Trim(std::string_view text) {
  while (!text.empty() && static_cast<unsigned char>(text.front()) <= ' ') text.remove_prefix(1);
  while (!text.empty() && static_cast<unsigned char>(text.back()) <= ' ') text.remove_suffix(1);
  return text;
}

bool StartsWithNoCase(std::string_view text, std::string_view prefix) {
  auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
  if (text.size() < prefix.size()) return false;
  for (size_t i = 0; i < prefix.size(); ++i) {
    if (lower(text[i]) != lower(prefix[i])) return false;
  }
  return true;
}

// The search goes on after each match in the original text, so a `to` that contains `from` is not
// replaced again: "a" to "aa" turns "aba" into "aabaa". An empty `from` leaves the text as it is.
std::string ReplaceAll(std::string_view text, std::string_view from, std::string_view to) {
  if (from.empty()) return std::string(text);
  std::string out;
  size_t copied = 0;
  for (size_t at = text.find(from); at != std::string_view::npos; at = text.find(from, copied)) {
    out.append(text.substr(copied, at - copied));
    out.append(to);
    copied = at + from.size();
  }
  out.append(text.substr(copied));
  return out;
}

}  // namespace ravonde
