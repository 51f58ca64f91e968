#include "platform/system_cookies.h"

#include <windows.h>

namespace ravonde {
namespace {

// wininet.h's values: the program does not link wininet, it loads it when asked.
constexpr DWORD kCookieHttpOnly = 0x00002000;  // INTERNET_COOKIE_HTTPONLY
constexpr DWORD kCookieLimit = 1024;

using GetCookieExA = BOOL(WINAPI*)(LPCSTR url, LPCSTR name, LPSTR data, LPDWORD size, DWORD flags,
                                   LPVOID reserved);

GetCookieExA CookieFunction() {
  static const GetCookieExA function = [] {
    HMODULE wininet = LoadLibraryW(L"wininet.dll");
    if (wininet == nullptr) return GetCookieExA{};
    return reinterpret_cast<GetCookieExA>(
        reinterpret_cast<void*>(GetProcAddress(wininet, "InternetGetCookieExA")));
  }();
  return function;
}

}  // namespace

std::string GetSystemCookie(const std::string& url) {
  GetCookieExA function = CookieFunction();
  if (function == nullptr || url.empty()) return {};
  char buffer[kCookieLimit] = {};
  DWORD size = kCookieLimit;
  if (!function(url.c_str(), nullptr, buffer, &size, kCookieHttpOnly, nullptr)) return {};
  return std::string(buffer, strnlen(buffer, kCookieLimit));
}

}  // namespace ravonde
