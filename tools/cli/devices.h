#pragma once

#include <memory>

#include "platform/clipboard.h"
#include "platform/input.h"
#include "platform/launcher.h"
#include "platform/top_windows.h"
#include "sending/sending_view.h"

namespace ravonde::cli {

// The hands of the system the tool runs on: its keyboard and mouse, the other programs' windows,
// the launcher of shortcuts and the clipboard that other programs paste from.
struct SystemDevices {
  std::unique_ptr<Input> input;
  std::unique_ptr<TopWindows> windows;
  std::unique_ptr<Clipboard> clipboard;
  Launcher* launcher = nullptr;

  SendingDevices Sending() const { return {*input, *windows, *launcher, *clipboard}; }
};

// Throws Failure when the desktop cannot be reached.
SystemDevices OpenSystemDevices();

}  // namespace ravonde::cli
