#pragma once

#include "platform/clipboard.h"
#include "platform/desktop_devices.h"
#include "platform/shell.h"

namespace ravonde {

// The devices of the system the desktop program runs on, made here and nowhere else, one of each
// for the process as there is one desktop: the clipboard other programs paste from, the shell
// (what it cannot open is said in a message box), and the keys, windows and launcher of group
// sending.
Clipboard& SystemClipboard();
Shell& SystemShell();
DesktopDevices& SystemDevices();

}  // namespace ravonde
