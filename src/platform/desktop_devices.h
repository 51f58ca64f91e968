#pragma once

namespace ravonde {

class Input;
class TopWindows;
class Launcher;

// The program's hands on the other programs of the desktop, for group sending: synthesised keys
// and clicks, their top-level windows, and the starting of shortcuts. Each program's main makes
// those of its system in one place (the desktop program's desktop/system_devices.cpp, the
// command-line tool's devices.cpp) and hands them round in its context.
class DesktopDevices {
 public:
  virtual ~DesktopDevices() = default;
  // Opened at the first call and kept; null when the desktop takes no synthesised keys or shows
  // no windows to the program (no display, no XTest), and the next call tries again.
  virtual Input* OpenInput() = 0;
  virtual TopWindows* OpenWindows() = 0;
  virtual Launcher& ShortcutLauncher() = 0;
};

}  // namespace ravonde
