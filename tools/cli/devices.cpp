// The one place where the tool picks the devices of its system.
#include "devices.h"

#include "cli.h"

#ifdef _WIN32
#include "platform/win32/win32_desktop.h"
#elif defined(RAVONDE_CLI_X11)
#include "platform/x11/x11_desktop.h"
#endif

namespace ravonde::cli {

SystemDevices OpenSystemDevices() {
  SystemDevices devices;
  devices.launcher = &NativeLauncher();
#ifdef _WIN32
  devices.input = OpenWin32Input();
  devices.windows = OpenWin32Windows();
  devices.clipboard = OpenWin32Clipboard();
  if (!devices.input || !devices.windows || !devices.clipboard) {
    throw Failure("cannot reach the desktop");
  }
#elif defined(RAVONDE_CLI_X11)
  devices.clipboard = OpenX11Clipboard();
  if (!devices.clipboard) throw Failure("cannot open the X display");
  devices.windows = OpenX11Windows();
  devices.input = OpenX11Input();
  if (!devices.windows || !devices.input) {
    throw Failure("the X display cannot take synthesised keys (no XTest extension)");
  }
#else
  throw Failure("this build has no desktop to send on (X11 with XTest was not found)");
#endif
  return devices;
}

}  // namespace ravonde::cli
