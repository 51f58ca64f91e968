#include <windows.h>

#include <vector>

#include "platform/win32/desktop.h"
#include "platform/win32/wide.h"
#include "platform/win32/win32_desktop.h"

namespace ravonde {
namespace {

HWND Handle(WindowHandle window) {
  return reinterpret_cast<HWND>(static_cast<uintptr_t>(window));
}

WindowHandle HandleOf(HWND window) {
  return static_cast<WindowHandle>(reinterpret_cast<uintptr_t>(window));
}

std::wstring ClassOf(HWND window) {
  wchar_t name[257] = {};
  int length = GetClassNameW(window, name, 257);
  return std::wstring(name, length > 0 ? static_cast<size_t>(length) : 0);
}

std::wstring TitleOf(HWND window) {
  int length = GetWindowTextLengthW(window);
  if (length <= 0) return {};
  std::wstring title(static_cast<size_t>(length) + 1, L'\0');
  length = GetWindowTextW(window, title.data(), length + 1);
  title.resize(length > 0 ? static_cast<size_t>(length) : 0);
  return title;
}

// Window classes are named without regard to letter case.
bool SameClass(HWND window, const std::wstring& windowClass) {
  return CompareStringOrdinal(ClassOf(window).c_str(), -1, windowClass.c_str(), -1, TRUE) ==
         CSTR_EQUAL;
}

BOOL CALLBACK Collect(HWND window, LPARAM list) {
  reinterpret_cast<std::vector<HWND>*>(list)->push_back(window);
  return TRUE;
}

class Win32Windows : public TopWindows {
 public:
  WindowHandle Find(const std::string& windowClass, const std::string& title) override {
    const std::wstring wantedClass = win32::Wide(windowClass);
    const std::wstring wantedTitle = win32::AnsiToWide(title);
    // EnumWindows lists from the top: the first from the bottom is the last match. Hidden
    // windows count, as for FindWindowW: a chat client closed to the tray hides its window.
    std::vector<HWND> windows;
    EnumWindows(Collect, reinterpret_cast<LPARAM>(&windows));
    for (auto it = windows.rbegin(); it != windows.rend(); ++it) {
      if (!wantedClass.empty() && !SameClass(*it, wantedClass)) continue;
      if (!title.empty() && TitleOf(*it) != wantedTitle) continue;
      return HandleOf(*it);
    }
    return 0;
  }

  bool HasClass(WindowHandle window, const std::string& windowClass) override {
    return IsWindow(Handle(window)) && SameClass(Handle(window), win32::Wide(windowClass));
  }

  bool Activate(WindowHandle handle) override {
    HWND window = Handle(handle);
    if (!IsWindow(window)) return false;
    if (IsIconic(window)) {
      ShowWindow(window, SW_RESTORE);
    } else if (!IsWindowVisible(window)) {
      ShowWindow(window, SW_SHOW);
    }
    // The system hands the foreground only to the process that has it or the last input: join
    // the input of the window that has it, and else press Alt while asking, as the task
    // switcher does. A few tries, never more.
    for (int attempt = 0; attempt < 3; ++attempt) {
      if (attempt > 0) Sleep(20);
      HWND foreground = GetForegroundWindow();
      if (foreground == window) return true;
      const DWORD own = GetCurrentThreadId();
      const DWORD other = foreground != nullptr ? GetWindowThreadProcessId(foreground, nullptr) : 0;
      const bool attached = other != 0 && other != own && AttachThreadInput(own, other, TRUE);
      if (attempt == 2) {
        INPUT alt{};
        alt.type = INPUT_KEYBOARD;
        alt.ki.wVk = VK_MENU;
        SendInput(1, &alt, sizeof alt);
        BringWindowToTop(window);
        SetForegroundWindow(window);
        alt.ki.dwFlags = KEYEVENTF_KEYUP;
        SendInput(1, &alt, sizeof alt);
      } else {
        BringWindowToTop(window);
        SetForegroundWindow(window);
      }
      if (attached) AttachThreadInput(own, other, FALSE);
    }
    return GetForegroundWindow() == window;
  }

  std::optional<ScreenRect> Rectangle(WindowHandle handle) override {
    HWND window = Handle(handle);
    RECT client{};
    POINT origin{0, 0};
    if (!IsWindow(window) || !GetClientRect(window, &client) || !ClientToScreen(window, &origin)) {
      return std::nullopt;
    }
    return ScreenRect{origin.x, origin.y, client.right - client.left, client.bottom - client.top};
  }

  WindowHandle Active() override { return HandleOf(GetForegroundWindow()); }

  std::string Title(WindowHandle window) override {
    if (!IsWindow(Handle(window))) return {};
    return win32::WideToAnsi(TitleOf(Handle(window)));
  }

  bool SetTitle(WindowHandle window, const std::string& title) override {
    const HWND handle = Handle(window);
    if (!IsWindow(handle)) return false;
    // Another program's window: a bounded wait, so that a hung window does not hang the send.
    const std::wstring wide = win32::AnsiToWide(title);
    DWORD_PTR result = 0;
    return SendMessageTimeoutW(handle, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(wide.c_str()),
                               SMTO_ABORTIFHUNG, 2000, &result) != 0 &&
           result != 0;
  }
};

}  // namespace

std::unique_ptr<TopWindows> OpenWin32Windows() {
  if (!win32::HasDesktop()) return nullptr;
  return std::make_unique<Win32Windows>();
}

}  // namespace ravonde
