#pragma once

#include <memory>
#include <string>

#include "platform/input.h"
#include "platform/top_windows.h"

namespace ravonde {

// Input through the XTest extension and the windows of an X display, each on a connection of
// its own. display names the display ("" for $DISPLAY); nullptr when it cannot be opened or has
// no XTest.
std::unique_ptr<Input> OpenX11Input(const std::string& display = "");
std::unique_ptr<TopWindows> OpenX11Windows(const std::string& display = "");

}  // namespace ravonde
