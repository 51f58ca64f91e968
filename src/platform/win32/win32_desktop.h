#pragma once

#include <memory>

#include "platform/clipboard.h"
#include "platform/input.h"
#include "platform/top_windows.h"

namespace ravonde {

// Input through SendInput, the top-level windows of the desktop and the system clipboard, for
// sending. Each object may be used from any thread; nullptr when the process has no desktop to
// work with (a service).
std::unique_ptr<Input> OpenWin32Input();
std::unique_ptr<TopWindows> OpenWin32Windows();
std::unique_ptr<Clipboard> OpenWin32Clipboard();

}  // namespace ravonde
