#include "platform/executable_path.h"

#include <windows.h>

#include "platform/win32/wide.h"

namespace ravonde {

std::string ExecutablePath() {
  // The path may be longer than MAX_PATH: the buffer grows until the whole path fits.
  std::wstring path(MAX_PATH, L'\0');
  for (;;) {
    DWORD length = GetModuleFileNameW(nullptr, path.data(), static_cast<DWORD>(path.size()));
    if (length == 0) return {};
    if (length < path.size()) {
      path.resize(length);
      return win32::Utf8(path);
    }
    if (path.size() >= 32768) return {};
    path.resize(path.size() * 2);
  }
}

}  // namespace ravonde
