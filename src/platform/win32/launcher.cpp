#include "platform/launcher.h"

#include <windows.h>

#include <shellapi.h>

#include "platform/win32/wide.h"

namespace ravonde {
namespace {

// The shell starts the target as opening the shortcut would: a program with the arguments as
// its command line, or a document in the program registered for it.
class ShellLauncher : public Launcher {
 public:
  bool Open(const std::string& target, const std::string& arguments) override {
    if (target.empty()) return false;
    // The arguments are already one command line in the rules of base/command_line.h, which
    // are Windows' own: they go to the program as they are.
    const std::wstring file = win32::AnsiToWide(target);
    const std::wstring parameters = win32::AnsiToWide(arguments);
    SHELLEXECUTEINFOW info{};
    info.cbSize = sizeof info;
    info.fMask = SEE_MASK_NOASYNC | SEE_MASK_FLAG_NO_UI | SEE_MASK_NOCLOSEPROCESS;
    info.lpVerb = L"open";
    info.lpFile = file.c_str();
    info.lpParameters = parameters.empty() ? nullptr : parameters.c_str();
    info.nShow = SW_SHOWNORMAL;
    if (!ShellExecuteExW(&info)) return false;
    // The caller does not wait for the program.
    if (info.hProcess != nullptr) CloseHandle(info.hProcess);
    return reinterpret_cast<INT_PTR>(info.hInstApp) > 32;
  }
};

}  // namespace

Launcher& NativeLauncher() {
  static ShellLauncher launcher;
  return launcher;
}

}  // namespace ravonde
