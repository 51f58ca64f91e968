#pragma once

#include "platform/desktop_devices.h"
#include "platform/fake/recording_launcher.h"

namespace ravonde {

// A desktop with no keys or windows to reach, for the programs and tests that never send into
// other programs' windows; what shortcuts would start is recorded, never started.
class NoDesktop : public DesktopDevices {
 public:
  Input* OpenInput() override { return nullptr; }
  TopWindows* OpenWindows() override { return nullptr; }
  Launcher& ShortcutLauncher() override { return launcher; }

  RecordingLauncher launcher;
};

}  // namespace ravonde
