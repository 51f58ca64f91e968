#pragma once

#include <memory>
#include <string>

#include "platform/clipboard.h"
#include "platform/input.h"
#include "platform/top_windows.h"

namespace ravonde {

// Input through the XTest extension and the windows of an X display, each on a connection of
// its own. display names the display ("" for $DISPLAY); nullptr when it cannot be opened or has
// no XTest.
std::unique_ptr<Input> OpenX11Input(const std::string& display = "");
std::unique_ptr<TopWindows> OpenX11Windows(const std::string& display = "");
// The display's CLIPBOARD selection for a program without a toolkit: a thread of the object's own
// owns it and serves what was put until the object ends or another program takes it; named
// formats go out as targets of their names, as the desktop program puts them, the text also as
// UTF-8 text, the HTML block's document as text/html and a bitmap as image/png. nullptr when
// the display cannot be opened.
std::unique_ptr<Clipboard> OpenX11Clipboard(const std::string& display = "");

}  // namespace ravonde
