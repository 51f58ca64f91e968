#include "platform/temp_file.h"

#include <windows.h>

#include <algorithm>
#include <random>
#include <vector>

#include "platform/folders.h"
#include "platform/win32/user_only_security.h"
#include "platform/win32/wide.h"

namespace ravonde {

std::string CreateTempFile(const std::string& folder, const std::string& prefix) {
  // GetTempFileNameW keeps only three characters of the prefix: the name is made here as it
  // makes it, prefix and hexadecimal digits, created only when no file has it yet. The file
  // grants access to the user alone, as mkstemp's mode 0600 does.
  win32::UserOnlySecurity security;
  std::random_device device;
  std::mt19937 random(device() ^ GetCurrentProcessId() ^ GetTickCount());
  std::string created;
  for (int attempt = 0; attempt < 100; ++attempt) {
    char digits[9];
    wsprintfA(digits, "%08X", static_cast<unsigned>(random()));
    const std::string path = folder + prefix + digits;
    HANDLE file = CreateFileW(win32::Wide(path).c_str(), GENERIC_WRITE, 0, security.Attributes(),
                              CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file != INVALID_HANDLE_VALUE) {
      CloseHandle(file);
      created = path;
      break;
    }
    const DWORD error = GetLastError();
    if (error != ERROR_FILE_EXISTS && error != ERROR_ALREADY_EXISTS) break;
  }
  return created;
}

std::string GetTempFolder() {
  // TMP, TEMP, USERPROFILE or the Windows folder, as every program of the system finds it.
  wchar_t path[MAX_PATH + 1] = {};
  const DWORD length = GetTempPathW(MAX_PATH + 1, path);
  std::string folder = length > 0 && length <= MAX_PATH ? win32::Utf8({path, length}) : "C:/";
  std::replace(folder.begin(), folder.end(), '\\', '/');
  if (folder.back() != '/') folder += '/';
  return folder;
}

}  // namespace ravonde
