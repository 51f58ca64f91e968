#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace ravonde {

// Text inside the program is held in the ANSI code page (a setting of the build, GB18030 by
// default: GBK's two-byte characters unchanged, and every other character, emoji included,
// representable). UTF-8 appears only at the boundaries, converted with these functions.

// ANSI text to UTF-8. Bytes that are no character of the code page become "?".
std::string AnsiToUtf8Text(std::string_view ansi);
// UTF-8 to ANSI text. Characters the code page lacks, and bytes that are not valid UTF-8,
// become "?".
std::string Utf8ToAnsiText(std::string_view utf8);

// The same conversions with an explicitly named code page (an iconv name such as "GBK").
std::string AnsiToUtf8Text(std::string_view ansi, const std::string& codePage);
std::string Utf8ToAnsiText(std::string_view utf8, const std::string& codePage);

// The code page of the program's ANSI text, one for the whole process. A program's main sets
// it from the settings it loaded (their ansiCodePage), before the first conversion; until then,
// and for an empty name, it is the build's (on Windows, where the build may name none, the
// system's). Setting another one once text has been converted throws std::logic_error: the text
// converted so far would be in the wrong code page.
void SetAnsiCodePage(const std::string& codePage);
const std::string& AnsiCodePage();

// The length in bytes of the character that begins at `at` (before the end of the text), by the
// structure that GB18030 shares with GBK: a lead byte 0x81-0xFE and a trail byte 0x40-0xFE
// other than 0x7F make two bytes; a lead, a digit, a lead and a digit make four. Any other byte,
// ASCII or one that begins no character, counts as one.
size_t AnsiCharacterLength(std::string_view text, size_t at);

// Shorthand for UTF-8 literals in the source that the program needs as ANSI text.
inline std::string Ansi(std::string_view utf8) {
  return Utf8ToAnsiText(utf8);
}

}  // namespace ravonde
