// The one place where the tool picks the devices of its system.
#include "devices.h"

#include "cli.h"

#ifdef _WIN32
#include "platform/win32/win32_desktop.h"
#elif defined(RAVONDE_CLI_X11)
#include "platform/x11/x11_desktop.h"
#endif

namespace ravonde::cli {

// Opened at the first call and kept; the caller borrows the pointer and must not delete it. A
// build without a desktop returns null.
Input* SystemDevices::OpenInput() {
#ifdef _WIN32
  if (!input_) input_ = OpenWin32Input();
#elif defined(RAVONDE_CLI_X11)
  if (!input_) input_ = OpenX11Input();
#endif
  return input_.get();
}

// Works as OpenInput does: an opening that gave null is tried again at the next call.
TopWindows* SystemDevices::OpenWindows() {
#ifdef _WIN32
  if (!windows_) windows_ = OpenWin32Windows();
#elif defined(RAVONDE_CLI_X11)
  if (!windows_) windows_ = OpenX11Windows();
#endif
  return windows_.get();
}

// The caller owns the result and need not test it for null, since every failure throws instead.
std::unique_ptr<Clipboard> OpenSystemClipboard() {
#ifdef _WIN32
  std::unique_ptr<Clipboard> clipboard = OpenWin32Clipboard();
  if (!clipboard) throw Failure("cannot reach the desktop");
  return clipboard;
#elif defined(RAVONDE_CLI_X11)
  std::unique_ptr<Clipboard> clipboard = OpenX11Clipboard();
  if (!clipboard) throw Failure("cannot open the X display");
  return clipboard;
#else
  throw Failure("this build has no desktop to send on (X11 with XTest was not found)");
#endif
}

SendingDevices SendingDevicesOf(DesktopDevices& devices, Clipboard& clipboard) {
  Input* input = devices.OpenInput();
  TopWindows* windows = devices.OpenWindows();
  // Both pointers are tested before they are dereferenced below; this is where a null from
  // OpenInput or OpenWindows becomes a message for the user.
  if (input == nullptr || windows == nullptr) {
#ifdef _WIN32
    throw Failure("cannot reach the desktop");
#else
    throw Failure("the X display cannot take synthesised keys (no XTest extension)");
#endif
  }
  return {*input, *windows, devices.ShortcutLauncher(), clipboard};
}

}  // namespace ravonde::cli
