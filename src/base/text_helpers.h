#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "base/date_time.h"

namespace ravonde {

// HTML to plain text: line breaks for <br> and <p>, entities decoded, comments, styles, frames
// and scripts removed, then every remaining tag, then blanks and control characters trimmed at
// both ends. ANSI text in and out.
std::string HtmlToText(std::string_view html);

// Text for HTML, with & < > " ' written as character references.
std::string EscapeHtml(std::string_view text);

// Unix seconds of a date-time, without any time-zone shift (day 25569 is second 0), rounded to
// the nearest second with halves to even. The value 0 stands for the current local time.
int64_t ToUnixSeconds(DateTime value);
DateTime FromUnixSeconds(int64_t seconds);

// The text as a signed decimal 64-bit integer; 0 when it is not one (overflow included).
int64_t TextToInt64(std::string_view text);

// Compares two cells of a report list: -1, 0 or 1. With their "%" signs removed, two numbers
// compare by value; anything else compares as text, byte by byte, ASCII letters without regard
// to case.
int CompareCellText(std::string_view a, std::string_view b);

// Rows of a report list: the cells of each row, column 0 first.
using ListRows = std::vector<std::vector<std::string>>;

// The sort state a report list keeps: 0 when the list is new; after a click on column c it is
// c + 1 or -(c + 1), the sign telling which direction the next click on that column takes.
struct ListSortState {
  int s = 0;
};

// Sorts the rows by a clicked column (0-based): the first click on a column sorts descending,
// each further click on it reverses the order. The sort is stable; a row lacking the cell
// compares as equal to any other.
void SortListByColumn(ListRows& rows, int column, ListSortState& state);

// The text without the spaces and control characters (bytes up to ' ') at either end.
std::string_view Trim(std::string_view text);

// Every occurrence of `from` replaced by `to`, left to right, case-sensitive.
std::string ReplaceAll(std::string_view text, std::string_view from, std::string_view to);

// True when text begins with prefix, ASCII letters compared without regard to case.
bool StartsWithNoCase(std::string_view text, std::string_view prefix);

}  // namespace ravonde
