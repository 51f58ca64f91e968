#include "platform/temp_file.h"

#include <windows.h>

#include <sddl.h>

#include <random>
#include <vector>

#include "platform/win32/wide.h"

namespace ravonde {
namespace {

// The text form ("S-1-5-21-...") of the user's security identifier; empty when unknown.
std::wstring UserSid() {
  HANDLE token = nullptr;
  if (!OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, &token)) return {};
  DWORD size = 0;
  GetTokenInformation(token, TokenUser, nullptr, 0, &size);
  std::vector<char> buffer(size);
  std::wstring text;
  wchar_t* sid = nullptr;
  if (size > 0 && GetTokenInformation(token, TokenUser, buffer.data(), size, &size) &&
      ConvertSidToStringSidW(reinterpret_cast<TOKEN_USER*>(buffer.data())->User.Sid, &sid)) {
    text = sid;
    LocalFree(sid);
  }
  CloseHandle(token);
  return text;
}

}  // namespace

std::string CreateTempFile(const std::string& folder, const std::string& prefix) {
  // GetTempFileNameW keeps only three characters of the prefix: the name is made here as it
  // makes it, prefix and hexadecimal digits, created only when no file has it yet. The file
  // grants access to the user alone, as mkstemp's mode 0600 does.
  SECURITY_ATTRIBUTES security{sizeof security, nullptr, FALSE};
  PSECURITY_DESCRIPTOR descriptor = nullptr;
  const std::wstring user = UserSid();
  if (!user.empty() &&
      ConvertStringSecurityDescriptorToSecurityDescriptorW((L"D:P(A;;FA;;;" + user + L")").c_str(),
                                                           SDDL_REVISION_1, &descriptor, nullptr)) {
    security.lpSecurityDescriptor = descriptor;
  }
  std::random_device device;
  std::mt19937 random(device() ^ GetCurrentProcessId() ^ GetTickCount());
  std::string created;
  for (int attempt = 0; attempt < 100; ++attempt) {
    char digits[9];
    wsprintfA(digits, "%08X", static_cast<unsigned>(random()));
    const std::string path = folder + prefix + digits;
    HANDLE file = CreateFileW(win32::Wide(path).c_str(), GENERIC_WRITE, 0, &security, CREATE_NEW,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file != INVALID_HANDLE_VALUE) {
      CloseHandle(file);
      created = path;
      break;
    }
    const DWORD error = GetLastError();
    if (error != ERROR_FILE_EXISTS && error != ERROR_ALREADY_EXISTS) break;
  }
  if (descriptor != nullptr) LocalFree(descriptor);
  return created;
}

}  // namespace ravonde
