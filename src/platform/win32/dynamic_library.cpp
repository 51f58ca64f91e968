#include "platform/dynamic_library.h"

#include <windows.h>

#include <algorithm>
#include <cstring>
#include <string>

#include "platform/win32/wide.h"

namespace ravonde {
namespace {

// The text of the last failure on this thread, as dlerror keeps it. Plain bytes: MinGW's
// runtime frees thread_local storage before running the destructors of what it holds.
thread_local char lastError[1024];

void KeepError(const std::string& text) {
  const size_t length = std::min(text.size(), sizeof lastError - 1);
  std::memcpy(lastError, text.data(), length);
  lastError[length] = '\0';
}

bool IsAbsolute(const std::wstring& path) {
  return (path.size() >= 3 && path[1] == L':' && path[2] == L'\\') ||
         (path.size() >= 2 && path[0] == L'\\' && path[1] == L'\\');
}

}  // namespace

void* OpenLibrary(const std::string& path) {
  std::wstring wide = win32::Wide(path);
  for (wchar_t& c : wide) {
    if (c == L'/') c = L'\\';
  }
  // No dialog box for a missing library or disk; a library given by its full path finds the
  // libraries it needs beside it first.
  DWORD previousMode = 0;
  SetThreadErrorMode(SEM_FAILCRITICALERRORS | SEM_NOOPENFILEERRORBOX, &previousMode);
  HMODULE library =
      LoadLibraryExW(wide.c_str(), nullptr, IsAbsolute(wide) ? LOAD_WITH_ALTERED_SEARCH_PATH : 0);
  const DWORD code = GetLastError();
  SetThreadErrorMode(previousMode, nullptr);
  if (library == nullptr) KeepError(path + ": " + win32::ErrorText(code));
  return reinterpret_cast<void*>(library);
}

void* LibrarySymbol(void* library, const char* name) {
  FARPROC symbol = GetProcAddress(static_cast<HMODULE>(library), name);
  if (symbol == nullptr) KeepError(std::string(name) + ": " + win32::ErrorText(GetLastError()));
  return reinterpret_cast<void*>(symbol);
}

void CloseLibrary(void* library) {
  if (library != nullptr && !FreeLibrary(static_cast<HMODULE>(library))) {
    KeepError(win32::ErrorText(GetLastError()));
  }
}

std::string LibraryError() {
  std::string text = lastError;
  lastError[0] = '\0';
  return text;
}

}  // namespace ravonde
