/*
 * Reads the major version of Internet Explorer from the registry, or 0 when its key cannot be
 * opened.
 */
#include "platform/ie_version.h"

#include <windows.h>

#include "platform/win32/wide.h"

namespace ravonde {
namespace {

// Gives an empty string for a value that is absent, is not text or cannot be read, which lets the
// caller try another name.
std::wstring StringValue(HKEY key, const wchar_t* name) {
  DWORD type = 0, size = 0;
  if (RegQueryValueExW(key, name, nullptr, &type, nullptr, &size) != ERROR_SUCCESS ||
      (type != REG_SZ && type != REG_EXPAND_SZ) || size == 0) {
    return {};
  }
  // Registry text may lack its terminating null. The extra unit makes room for one, and the cut at
  // the first null below drops the padding.
  std::wstring value(size / sizeof(wchar_t) + 1, L'\0');
  size = static_cast<DWORD>(value.size() * sizeof(wchar_t));
  if (RegQueryValueExW(key, name, nullptr, &type, reinterpret_cast<BYTE*>(value.data()), &size) !=
      ERROR_SUCCESS) {
    return {};
  }
  value.resize(wcsnlen(value.c_str(), value.size()));
  return value;
}

}  // namespace

uint32_t GetIEMajorVersion() {
  HKEY key = nullptr;
  if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, L"SOFTWARE\\Microsoft\\Internet Explorer", 0, KEY_READ,
                    &key) != ERROR_SUCCESS) {
    return 0;
  }
  // From version 10 on, "Version" stays 9.x and "svcVersion" holds the real one.
  std::wstring version = StringValue(key, L"svcVersion");
  if (version.empty()) version = StringValue(key, L"Version");
  RegCloseKey(key);
  return ParseIEMajorVersion(win32::Utf8(version));
}

}  // namespace ravonde
