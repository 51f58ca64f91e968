#include "desktop/program_info.h"

#include <QtGlobal>
#include <cstdio>
#include <filesystem>
#include <string>
#include <system_error>

#include "base/build_defaults.h"
#include "platform/folders.h"

namespace ravonde {

std::optional<int> AnswerInformationOptions(int argc, char** argv) {
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    if (arg == "--version" || arg == "-v") {
      std::printf("ravonde %s\n", build_defaults::kReleaseVersion);
      return 0;
    }
    if (arg == "--help" || arg == "-h") {
      std::printf(
          "Usage: ravonde [--version] [--help]\n"
          "The desktop assistant for Taobao affiliates; it takes no other arguments.\n"
          "\n"
          "Settings of the build (hosts, service key, code page) come from INI files, each\n"
          "overriding the one before key by key (section [settings]):\n"
#ifdef _WIN32
          "  settings.ini beside ravonde.exe\n"
          "  the file that RAVONDE_SETTINGS names\n"
          "\n"
          "Data (rvnd.ini, Data, Images, QQLink, Plugins) lives beside the program when it may\n"
          "write there, else in %%LOCALAPPDATA%%\\ravonde.\n");
#else
          "  %s\n"
          "  $XDG_CONFIG_HOME/ravonde/settings.ini (default ~/.config/ravonde/settings.ini)\n"
          "  the file that RAVONDE_SETTINGS names\n"
          "\n"
          "Data (rvnd.ini, Data, Images, QQLink, Plugins) lives beside the program when it may\n"
          "write there, else in $XDG_DATA_HOME/ravonde (default ~/.local/share/ravonde).\n",
          build_defaults::kSystemSettingsFile);
#endif
      return 0;
    }
  }
  return std::nullopt;
}

void LogProgramFolders(const BuildSettings& settings) {
  bool any = false;
  for (const std::string& file : ProcessSettingsFiles()) {
    std::error_code error;
    if (!std::filesystem::is_regular_file(file, error)) continue;
    qInfo("ravonde: settings file %s", file.c_str());
    any = true;
  }
  if (!any) qInfo("ravonde: no settings file, the build's settings");
  qInfo("ravonde: program folder %s", ProgramFolder(settings).c_str());
}

}  // namespace ravonde
