#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "base/build_settings.h"

namespace ravonde {

// A library from the "Plugins" folder. Its export "init" (no arguments) returns a zero-terminated
// JSON object {"name": text, "type": integer}, or a null pointer to decline.
class TPlugin {
 public:
  // Loads the file of that name from the "Plugins" folder of the program folder and asks it to
  // describe itself; Valid tells whether it was accepted.
  TPlugin(const BuildSettings& settings, const std::string& fileName);
  // Unloads the library.
  ~TPlugin();
  TPlugin(const TPlugin&) = delete;
  TPlugin& operator=(const TPlugin&) = delete;

  bool Valid = false;
  void* Handle = nullptr;
  int32_t Kind = 0;  // 1: a product search source
  std::string Name;  // ANSI text; "未知" when the description has none
};

// The kind of plug-in that the search page offers as a source.
inline constexpr int32_t kSearchSourcePlugin = 1;

// Accepted plug-ins, in the order the folder listed them; they stay loaded while the list holds
// them (the program's session holds its list for the run).
using TPlugins = std::vector<std::unique_ptr<TPlugin>>;

// The file name pattern of plug-in libraries on this system.
bool IsPluginFileName(const std::string& fileName);

// Fills plugins anew from the ordinary, not hidden files of the "Plugins" folder that carry the
// system's library extension. A missing or empty folder gives an empty list.
void LoadPlugins(const BuildSettings& settings, TPlugins& plugins);

}  // namespace ravonde
