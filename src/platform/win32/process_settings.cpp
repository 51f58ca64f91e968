#include <windows.h>

#include "base/build_settings.h"
#include "base/file_path.h"
#include "platform/executable_path.h"
#include "platform/win32/wide.h"

namespace ravonde {

// A portable program: its settings file sits beside it, where the user unpacked it.
std::vector<std::string> ProcessSettingsFiles() {
  std::vector<std::string> files;
  const std::string exe = ExecutablePath();
  if (!exe.empty()) files.push_back(PathText(FilePath(exe).parent_path() / "settings.ini"));
  // Wide: a path in the system's code page would lose the characters outside it.
  const wchar_t* named = _wgetenv(L"RAVONDE_SETTINGS");
  if (named != nullptr && *named != L'\0') files.push_back(win32::Utf8(named));
  return files;
}

}  // namespace ravonde
