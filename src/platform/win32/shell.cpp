#include "platform/shell.h"

#include <windows.h>

#include <shellapi.h>

#include "base/command_line.h"
#include "platform/win32/wide.h"

namespace ravonde {
namespace {

// The shell's "open" verb: the user's default browser for an address, Explorer for a folder.
class Win32Shell : public Shell {
 public:
  bool OpenWebAddress(const std::string& url) override {
    return Open(win32::Wide(url).c_str(), nullptr);
  }

  bool OpenFolder(const std::string& folder) override {
    // Only an absolute path (drive or network share): nothing that Explorer could take for
    // one of its options or an address.
    std::string path = folder;
    for (char& c : path) {
      if (c == '/') c = '\\';
    }
    const bool drive = path.size() >= 3 && path[1] == ':' && path[2] == '\\' &&
                       ((path[0] >= 'A' && path[0] <= 'Z') || (path[0] >= 'a' && path[0] <= 'z'));
    const bool share = path.size() > 2 && path[0] == '\\' && path[1] == '\\';
    if (!drive && !share) return false;
    // A separator at the end goes, except a drive's: before the closing quote of a quoted path
    // it would have to be doubled, which Explorer does not undo.
    while (path.size() > 3 && path.back() == '\\') path.pop_back();
    return Open(L"explorer.exe", win32::Wide(JoinCommandLine({path})).c_str());
  }

 private:
  static bool Open(const wchar_t* file, const wchar_t* parameters) {
    HINSTANCE result = ShellExecuteW(nullptr, L"open", file, parameters, nullptr, SW_SHOWNORMAL);
    return reinterpret_cast<INT_PTR>(result) > 32;
  }
};

}  // namespace

Shell& NativeShell() {
  static Win32Shell shell;
  return shell;
}

}  // namespace ravonde
