/*
 * Bridges UTF-8 text and what the C runtime and libraries take for paths, arguments and standard
 * streams. On Windows, paths and arguments pass through UTF-16, and Narrow does the conversion
 * back for both NarrowPath and ProgramArguments. Elsewhere paths and arguments pass through
 * unchanged.
 */
#include "platform/native_paths.h"

#ifdef _WIN32
#include <fcntl.h>
#include <io.h>
#include <share.h>
#include <sys/stat.h>
#include <windows.h>
// After windows.h, which it needs.
#include <shellapi.h>
#endif

#include <cstring>

#include "base/file_path.h"

namespace ravonde {

#ifdef _WIN32
namespace {

// Converts in two calls, the first only measuring. lossy, when given, tells whether a character
// had no place in the code page.
std::string Narrow(const std::wstring& wide, UINT codePage, bool* lossy) {
  BOOL usedDefault = FALSE;
  const bool utf8 = codePage == CP_UTF8;
  // WC_NO_BEST_FIT_CHARS keeps look-alike letters from standing in unnoticed, which would name
  // another file. CP_UTF8 accepts neither that flag nor a usedDefault pointer.
  int length = WideCharToMultiByte(codePage, utf8 ? 0 : WC_NO_BEST_FIT_CHARS, wide.data(),
                                   static_cast<int>(wide.size()), nullptr, 0, nullptr,
                                   utf8 ? nullptr : &usedDefault);
  std::string text(static_cast<size_t>(length), '\0');
  WideCharToMultiByte(codePage, utf8 ? 0 : WC_NO_BEST_FIT_CHARS, wide.data(),
                      static_cast<int>(wide.size()), text.data(), length, nullptr,
                      utf8 ? nullptr : &usedDefault);
  if (lossy != nullptr) *lossy = usedDefault != FALSE;
  return text;
}

}  // namespace

std::string NarrowPath(const std::string& path) {
  const std::wstring wide = FilePath(path).wstring();
  bool lossy = false;
  std::string ansi = Narrow(wide, CP_ACP, &lossy);
  if (!lossy) return ansi;
  // The measured length counts the terminating null, the second call's result does not, so the
  // resize drops it.
  DWORD length = GetShortPathNameW(wide.c_str(), nullptr, 0);
  if (length == 0) return ansi;
  std::wstring shortPath(length, L'\0');
  length = GetShortPathNameW(wide.c_str(), shortPath.data(), length);
  shortPath.resize(length);
  return Narrow(shortPath, CP_ACP, nullptr);
}

std::vector<std::string> ProgramArguments(int, char**) {
  std::vector<std::string> words;
  int count = 0;
  wchar_t** wide = CommandLineToArgvW(GetCommandLineW(), &count);
  if (wide == nullptr) return words;
  for (int i = 0; i < count; ++i) words.push_back(Narrow(wide[i], CP_UTF8, nullptr));
  LocalFree(wide);
  return words;
}

void UseBinaryStandardStreams() {
  _setmode(_fileno(stdin), _O_BINARY);
  _setmode(_fileno(stdout), _O_BINARY);
}
#else
std::string NarrowPath(const std::string& path) {
  return path;
}

std::vector<std::string> ProgramArguments(int argc, char** argv) {
  return std::vector<std::string>(argv, argv + argc);
}

void UseBinaryStandardStreams() {}
#endif

std::FILE* OpenFile(const std::string& path, const char* mode) {
#ifdef _WIN32
  // This branch creates for binary writing whatever else the mode says.
  if (std::strchr(mode, 'x') != nullptr) {
    // The C runtime knows no "x": create the file exclusively, then hand it to stdio.
    int fd = -1;
    if (_wsopen_s(&fd, FilePath(path).c_str(), _O_CREAT | _O_EXCL | _O_WRONLY | _O_BINARY,
                  _SH_DENYNO, _S_IREAD | _S_IWRITE) != 0) {
      return nullptr;
    }
    std::FILE* file = _fdopen(fd, "wb");
    // _fdopen takes over the descriptor only when it succeeds; after a failure it is still ours to
    // close.
    if (file == nullptr) _close(fd);
    return file;
  }
  std::wstring wideMode(mode, mode + std::strlen(mode));
  return _wfopen(FilePath(path).c_str(), wideMode.c_str());
#else
  return std::fopen(path.c_str(), mode);
#endif
}

}  // namespace ravonde
