#pragma once

#include <memory>

#include "platform/clipboard.h"
#include "platform/desktop_devices.h"
#include "platform/input.h"
#include "platform/launcher.h"
#include "platform/top_windows.h"
#include "sending/sending_view.h"

namespace ravonde::cli {

// The hands of the system the tool runs on, made in this one place: its keyboard and mouse and
// the other programs' windows, opened at the first send, and the launcher of shortcuts. main
// hands them round in the context.
class SystemDevices final : public DesktopDevices {
 public:
  Input* OpenInput() override;
  TopWindows* OpenWindows() override;
  Launcher& ShortcutLauncher() override { return NativeLauncher(); }

 private:
  std::unique_ptr<Input> input_;
  std::unique_ptr<TopWindows> windows_;
};

// The clipboard that other programs paste from. Throws Failure when the desktop cannot be
// reached.
std::unique_ptr<Clipboard> OpenSystemClipboard();

// The devices of a group send through that clipboard. Throws Failure when the desktop takes no
// keys or shows no windows.
SendingDevices SendingDevicesOf(DesktopDevices& devices, Clipboard& clipboard);

}  // namespace ravonde::cli
