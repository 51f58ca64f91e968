/*
 * Finds the plug-in libraries, loads them and keeps those that describe themselves properly.
 * LoadPlugins makes a TPlugin for each fitting file and moves it into the list only if Valid is
 * set; a rejected one is destroyed within its loop pass. The constructor leaves at the first
 * failed step, possibly with the library already loaded, so the destructor goes by Handle and not
 * by Valid.
 */
#include "app/plugin.h"

#include <filesystem>
#include <system_error>

#include "base/codepage.h"
#include "base/file_path.h"
#include "base/json.h"
#include "platform/dynamic_library.h"
#include "platform/folders.h"

namespace ravonde {

namespace {

constexpr const char* kLibraryExtension = ".so";

}  // namespace

TPlugin::TPlugin(const BuildSettings& settings, const std::string& fileName) : Name(Ansi("未知")) {
  std::string path = ProgramFolder(settings) + "Plugins/" + fileName;
  std::error_code error;
  if (!std::filesystem::is_regular_file(FilePath(path), error)) return;
  Handle = OpenLibrary(path);
  if (Handle == nullptr) return;
  using InitFunction = const char* (*)();
  auto init = reinterpret_cast<InitFunction>(LibrarySymbol(Handle, "init"));
  if (init == nullptr) return;
  const char* description = init();
  if (description == nullptr) return;
  std::optional<Json> value = ReadJson(description);
  if (!value || !value->is_object()) return;
  if (value->contains("name")) {
    const Json& name = (*value)["name"];
    // The JSON reader gives UTF-8; a name that is no text is shown as the JSON writes it.
    Name = Utf8ToAnsiText(name.is_string() ? name.get<std::string>() : name.dump());
  }
  // A missing "type", or one that yields no integer, leaves Kind at 0 and does not stop the
  // plug-in from being accepted.
  if (value->contains("type")) Kind = static_cast<int32_t>(JsonInt64(*value, "type").value_or(0));
  Valid = true;
}

TPlugin::~TPlugin() {
  Valid = false;
  Kind = -1;
  Name.clear();
  if (Handle != nullptr) CloseLibrary(Handle);
}

bool IsPluginFileName(const std::string& fileName) {
  const std::string extension = kLibraryExtension;
  // The name must be longer than the extension, which also keeps the subtraction from wrapping:
  // "a.so" passes, ".so" does not.
  return fileName.size() > extension.size() && fileName.front() != '.' &&
         fileName.compare(fileName.size() - extension.size(), extension.size(), extension) == 0;
}

void LoadPlugins(const BuildSettings& settings, TPlugins& plugins) {
  // Destroys the plug-ins held so far, which unloads their libraries before the folder is read
  // again.
  plugins.clear();
  std::error_code error;
  std::filesystem::directory_iterator it(FilePath(ProgramFolder(settings) + "Plugins"), error);
  if (error) return;
  for (const auto& entry : it) {
    std::string name = PathText(entry.path().filename());
    if (!IsPluginFileName(name) || !entry.is_regular_file(error)) continue;
    auto plugin = std::make_unique<TPlugin>(settings, name);
    if (plugin->Valid) plugins.push_back(std::move(plugin));
  }
}

}  // namespace ravonde
