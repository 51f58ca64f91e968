#pragma once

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

// The code page of the program's ANSI text: the build's, or the ansiCodePage of the settings
// file that RAVONDE_SETTINGS names, read once for the life of the process.
const std::string& AnsiCodePage();

// Shorthand for UTF-8 literals in the source that the program needs as ANSI text.
inline std::string Ansi(std::string_view utf8) {
  return Utf8ToAnsiText(utf8);
}

}  // namespace ravonde
