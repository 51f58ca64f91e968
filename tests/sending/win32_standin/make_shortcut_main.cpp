// make-shortcut LINK.lnk TARGET [ARGUMENTS]: writes a shell link, for the tests that run under
// Windows or Wine and need real QQ shortcuts (see make_shortcut.h).
#include <windows.h>

#include <shellapi.h>

#include <cstdio>

#include "make_shortcut.h"

namespace {

std::string Utf8(const wchar_t* wide) {
  int length = WideCharToMultiByte(CP_UTF8, 0, wide, -1, nullptr, 0, nullptr, nullptr);
  if (length <= 1) return {};
  std::string text(static_cast<size_t>(length), '\0');
  WideCharToMultiByte(CP_UTF8, 0, wide, -1, text.data(), length, nullptr, nullptr);
  text.pop_back();
  return text;
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
  if (argc < 3 || argc > 4) {
    std::fprintf(stderr, "usage: make-shortcut LINK.lnk TARGET [ARGUMENTS]\n");
    return 2;
  }
  if (!ravonde::testing::MakeShortcut(Utf8(argv[1]), Utf8(argv[2]),
                                      argc == 4 ? Utf8(argv[3]) : "")) {
    std::fprintf(stderr, "make-shortcut: cannot write the link\n");
    return 1;
  }
  return 0;
}
