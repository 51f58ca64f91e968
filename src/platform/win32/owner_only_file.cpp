#include "platform/owner_only_file.h"

#include <windows.h>

#include "platform/win32/user_only_security.h"
#include "platform/win32/wide.h"

namespace ravonde {
namespace {

// Replaces the rights of a file or folder that exists with those of the descriptor.
// SetFileSecurityW rather than SetSecurityInfo: Wine maps only the former onto the file's mode.
bool SetRights(const std::string& path, const win32::UserOnlySecurity& security,
               std::string& error) {
  if (!security.Valid()) {
    error = "cannot restrict " + path + ": the user of the process is unknown";
    return false;
  }
  if (!SetFileSecurityW(win32::Wide(path).c_str(), DACL_SECURITY_INFORMATION,
                        security.Descriptor())) {
    error = "cannot restrict " + path + ": " + win32::ErrorText(GetLastError());
    return false;
  }
  return true;
}

}  // namespace

bool MakeOwnerOnlyFile(const std::string& path, bool create, std::string& error) {
  win32::UserOnlySecurity security;
  // A new file has the user's rights alone from the start; one that existed gets them after.
  HANDLE file =
      CreateFileW(win32::Wide(path).c_str(), GENERIC_READ | GENERIC_WRITE,
                  FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, security.Attributes(),
                  create ? OPEN_ALWAYS : OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) {
    const DWORD code = GetLastError();
    if (!create && (code == ERROR_FILE_NOT_FOUND || code == ERROR_PATH_NOT_FOUND)) return true;
    error = "cannot open " + path + ": " + win32::ErrorText(code);
    return false;
  }
  CloseHandle(file);
  return SetRights(path, security, error);
}

bool MakeNewFilesOwnerOnly(const std::string& folder, std::string& error) {
  return SetRights(folder, win32::UserOnlySecurity(win32::UserOnlySecurity::kInherited), error);
}

}  // namespace ravonde
