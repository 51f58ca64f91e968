#include "desktop/system_devices.h"

#include <memory>

#include "platform/input.h"
#include "platform/launcher.h"
#include "platform/top_windows.h"
#include "platform/x11/x11_desktop.h"
#include "ui/qt_clipboard.h"
#include "ui/reporting_shell.h"

namespace ravonde {
namespace {

// The keys and windows of the X display, opened at the first send: a program that never sends
// never needs XTest.
class X11Devices final : public DesktopDevices {
 public:
  Input* OpenInput() override {
    if (!input_) input_ = OpenX11Input();
    return input_.get();
  }
  TopWindows* OpenWindows() override {
    if (!windows_) windows_ = OpenX11Windows();
    return windows_.get();
  }
  Launcher& ShortcutLauncher() override { return NativeLauncher(); }

 private:
  std::unique_ptr<Input> input_;
  std::unique_ptr<TopWindows> windows_;
};

}  // namespace

Clipboard& SystemClipboard() {
  // Qt's, so that what the program copies reaches other programs through the desktop.
  static QtClipboard clipboard;
  return clipboard;
}

Shell& SystemShell() {
  return DesktopShell();
}

DesktopDevices& SystemDevices() {
  static X11Devices devices;
  return devices;
}

}  // namespace ravonde
