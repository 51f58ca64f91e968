/*
 * Chooses the folder the program keeps its data in and makes names for temporary files and
 * pictures. A configured folder comes first, then the executable's own if a probe file can be
 * created there, then the user's data folder. A program folder that is not empty ends in a slash,
 * which NewPictureFileName relies on when it appends to the one it is given.
 */
#include "platform/folders.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <stdexcept>
#include <system_error>

#include "base/build_defaults.h"
#include "base/date_time.h"
#include "base/file_path.h"
#include "base/xdg_folders.h"
#include "platform/executable_path.h"
#include "platform/temp_file.h"

namespace ravonde {
namespace {

struct LocalNow {
  std::tm parts{};
  int millisecond = 0;
};

LocalNow ReadLocalNow() {
  auto now = std::chrono::system_clock::now();
  std::time_t seconds = std::chrono::system_clock::to_time_t(now);
  LocalNow result;
  result.parts = LocalTimeOf(seconds);
  auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(now.time_since_epoch()).count();
  // Taken from the same clock reading as the seconds; a second reading could pair an old second
  // with a new millisecond.
  result.millisecond = static_cast<int>(ms % 1000);
  return result;
}

std::string FolderWithSeparator(std::string folder) {
  // An empty name becomes "/", the root, so ProgramFolderOf tests for empty before calling this.
  if (folder.empty() || folder.back() != '/') folder += '/';
  return folder;
}

// The folder must already end in a slash, since it is compared as text with a path that does.
bool IsPortableFolder(const std::string& folder) {
  // Root may write into the system's program folder, which must still stay clean.
  if (folder == FolderWithSeparator(build_defaults::kInstalledProgramsFolder)) return false;
  return CanCreateFiles(folder);
}

std::string ExecutableFolder() {
  std::string exe = ExecutablePath();
  if (exe.empty()) return {};
  return FolderWithSeparator(PathText(FilePath(exe).parent_path()));
}

}  // namespace

bool CanCreateFiles(const std::string& folder) {
  std::string probe = CreateTempFile(FolderWithSeparator(folder), ".write-probe-");
  if (probe.empty()) return false;
  std::error_code error;
  // A failed removal does not change the answer: creating the file has already given it.
  std::filesystem::remove(FilePath(probe), error);
  return true;
}

std::string UserDataFolder() {
#ifdef _WIN32
  // The user's local application data, as Windows programs keep what is not to roam.
  const wchar_t* local = _wgetenv(L"LOCALAPPDATA");
  if (local == nullptr || !std::filesystem::path(local).is_absolute()) return {};
  std::string data = PathText(local);
  // Done before the separator is added, which looks for '/' only: a trailing backslash would
  // otherwise gain a second separator.
  std::replace(data.begin(), data.end(), '\\', '/');
  return FolderWithSeparator(data) + "ravonde/";
#else
  std::string data = XdgDataHome();
  return data.empty() ? data : data + "ravonde/";
#endif
}

std::string ProgramFolderOf(const BuildSettings& settings, const std::string& executableFolder) {
  const std::string& configured = settings.programFolder;
  if (!configured.empty()) return FolderWithSeparator(configured);
  if (executableFolder.empty()) return {};
  const std::string folder = FolderWithSeparator(executableFolder);
  if (IsPortableFolder(folder)) return folder;
  std::string data = UserDataFolder();
  // With no data folder to turn to, the executable's folder is used although it did not pass as
  // portable.
  return data.empty() ? folder : data;
}

std::string ProgramFolder(const BuildSettings& settings) {
  // Answered before the static below is reached, so the cached folder never depends on a
  // configured one.
  if (!settings.programFolder.empty()) return ProgramFolderOf(settings, {});
  // The executable stays where it is: its folder is probed once.
  static const std::string folder = ProgramFolderOf(settings, ExecutableFolder());
  return folder;
}

std::string NewTempFileName() {
  return CreateTempFile(GetTempFolder(), "kvl~");
}

std::string TempFolder() {
  // The first call fixes the answer for the whole run, while NewTempFileName asks for the folder
  // each time.
  static const std::string folder = GetTempFolder();
  return folder;
}

std::string NewPictureFileName(const std::string& programFolder) {
  LocalNow now = ReadLocalNow();
  char date[64];
  // tm_year counts from 1900 and tm_mon from 0: 124, 2 and 5 give "2024-03-05".
  std::snprintf(date, sizeof date, "%.4d-%.2d-%.2d", now.parts.tm_year + 1900, now.parts.tm_mon + 1,
                now.parts.tm_mday);
  const std::string folder = programFolder + "Images/" + date;

  std::error_code error;
  std::filesystem::create_directories(FilePath(folder), error);
  // A folder that was already there is no error, so the check is on what now stands at the path.
  if (error || !std::filesystem::is_directory(FilePath(folder), error)) {
    throw std::runtime_error("cannot create the folder " + folder);
  }

  // Names count milliseconds: wait for one that no earlier picture has taken.
  for (;;) {
    char name[64];
    // 14:05:09 and 7 ms give "140509007.jpg".
    std::snprintf(name, sizeof name, "%.2d%.2d%.2d%.3d.jpg", now.parts.tm_hour, now.parts.tm_min,
                  now.parts.tm_sec, now.millisecond);
    std::string path = folder + "/" + name;
    bool taken = std::filesystem::exists(FilePath(path), error);
    // A missing file sets no error; one set here means the name could not be checked, so it is not
    // taken as free.
    if (error) throw std::runtime_error("cannot look into the folder " + folder);
    if (!taken) return path;
    // Reads the clock again without sleeping, as a new name is due within a millisecond.
    now = ReadLocalNow();
  }
}

}  // namespace ravonde
