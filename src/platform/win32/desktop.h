#pragma once

namespace ravonde::win32 {

// Whether the process runs on a desktop that takes input and shows windows: the interactive
// window station, not a service's.
bool HasDesktop();

}  // namespace ravonde::win32
