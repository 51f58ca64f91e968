#pragma once

#include <windows.h>

#include <string>
#include <string_view>

namespace ravonde::win32 {

// UTF-8 to UTF-16 for the W calls of the system, and back. Broken sequences become U+FFFD.
std::wstring Wide(std::string_view utf8);
std::string Utf8(std::wstring_view wide);

// ANSI text of the program (base/codepage.h) to UTF-16 and back.
std::wstring AnsiToWide(std::string_view ansi);
std::string WideToAnsi(std::wstring_view wide);

// The system's text for an error code, as ANSI text of the program and without the line break
// that ends it; "error N" when the system has none.
std::string ErrorText(DWORD code);

}  // namespace ravonde::win32
