#include "platform/system_cookies.h"

#ifdef _WIN32
#include <windows.h>
#endif

namespace ravonde {

#ifdef _WIN32

std::string GetSystemCookie(const std::string& url) {
  using GetCookieFn = BOOL(WINAPI*)(LPCSTR, LPCSTR, LPSTR, LPDWORD, DWORD, LPVOID);
  constexpr DWORD kIncludeHttpOnly = 0x2000;
  HMODULE library = LoadLibraryA("wininet.dll");
  if (library == nullptr) return {};
  std::string result;
  auto getCookie = reinterpret_cast<GetCookieFn>(GetProcAddress(library, "InternetGetCookieExA"));
  if (getCookie != nullptr) {
    char buffer[1024] = {};
    DWORD size = sizeof buffer;
    if (getCookie(url.c_str(), nullptr, buffer, &size, kIncludeHttpOnly, nullptr)) {
      result = buffer;
    }
  }
  FreeLibrary(library);
  return result;
}

#else

// No system browser keeps a cookie store that other programs can read here; the login windows
// hand their cookies over themselves.
std::string GetSystemCookie(const std::string&) {
  return {};
}

#endif

}  // namespace ravonde
