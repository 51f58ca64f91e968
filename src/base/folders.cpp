/*
 * Finds the program and temporary folders and makes names for new temporary and picture files.
 * Folders that are found come back ending in '/', so names can be appended directly. Picture names
 * are built from the local time in a folder per day below ProgramFolder. A failure gives an empty
 * string from ProgramFolder and NewTempFileName, but an exception from NewPictureFileName.
 */
#include "base/folders.h"

#include <stdlib.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <ctime>
#include <filesystem>
#include <stdexcept>
#include <system_error>
#include <vector>

#include "base/build_settings.h"

namespace ravonde {
namespace {

std::string WithSeparator(std::string folder) {
  if (folder.empty() || folder.back() != '/') folder += '/';
  return folder;
}

struct LocalNow {
  std::tm parts{};
  int millisecond = 0;
};

// Both fields come from one clock reading, so the milliseconds belong to the second beside them.
LocalNow ReadLocalNow() {
  auto now = std::chrono::system_clock::now();
  std::time_t seconds = std::chrono::system_clock::to_time_t(now);
  LocalNow result;
  localtime_r(&seconds, &result.parts);
  auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(now.time_since_epoch()).count();
  result.millisecond = static_cast<int>(ms % 1000);
  return result;
}

}  // namespace

std::string ProgramFolder() {
  const std::string& configured = Settings().programFolder;
  if (!configured.empty()) return WithSeparator(configured);
  std::error_code error;
  std::filesystem::path exe = std::filesystem::read_symlink("/proc/self/exe", error);
  if (error) return {};
  return WithSeparator(exe.parent_path().string());
}

std::string GetTempFolder() {
  const char* dir = std::getenv("TMPDIR");
  return WithSeparator(dir != nullptr && *dir != '\0' ? dir : "/tmp");
}

// Worked out at the first call and then kept; NewTempFileName asks GetTempFolder again each time.
std::string TempFolder() {
  static const std::string folder = GetTempFolder();
  return folder;
}

std::string NewTempFileName() {
  std::string pattern = GetTempFolder() + "kvl~XXXXXX";
  // mkstemp replaces the X characters in place, so it needs a writable, zero-terminated copy.
  std::vector<char> buffer(pattern.begin(), pattern.end());
  buffer.push_back('\0');
  // mkstemp creates the file with mode 0600.
  int fd = mkstemp(buffer.data());
  if (fd < 0) return {};
  // Only the descriptor is closed: the empty file stays on disk and keeps the name taken.
  close(fd);
  return buffer.data();
}

std::string NewPictureFileName() {
  LocalNow now = ReadLocalNow();
  char date[64];
  std::snprintf(date, sizeof date, "%.4d-%.2d-%.2d", now.parts.tm_year + 1900, now.parts.tm_mon + 1,
                now.parts.tm_mday);
  const std::string folder = ProgramFolder() + "Images/" + date;

  std::error_code error;
  std::filesystem::create_directories(folder, error);
  if (error || !std::filesystem::is_directory(folder, error)) {
    throw std::runtime_error("cannot create the folder " + folder);
  }

  // Names count milliseconds: wait for one that no earlier picture has taken.
  for (;;) {
    char name[64];
    // At 09:05:07 and 42 ms the name is "090507042.jpg".
    std::snprintf(name, sizeof name, "%.2d%.2d%.2d%.3d.jpg", now.parts.tm_hour, now.parts.tm_min,
                  now.parts.tm_sec, now.millisecond);
    std::string path = folder + "/" + name;
    bool taken = std::filesystem::exists(path, error);
    if (error) throw std::runtime_error("cannot look into the folder " + folder);
    if (!taken) return path;
    now = ReadLocalNow();
  }
}

}  // namespace ravonde
