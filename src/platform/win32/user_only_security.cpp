#include "platform/win32/user_only_security.h"

#include <sddl.h>

#include <string>
#include <vector>

namespace ravonde::win32 {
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

UserOnlySecurity::UserOnlySecurity(Scope scope) {
  const std::wstring user = UserSid();
  // "P": protected, nothing inherited; one entry, all file rights for the user ("OICI": passed on
  // to files and folders made inside).
  const std::wstring flags = scope == kInherited ? L"OICI" : L"";
  const std::wstring text = L"D:P(A;" + flags + L";FA;;;" + user + L")";
  if (!user.empty() && ConvertStringSecurityDescriptorToSecurityDescriptorW(
                           text.c_str(), SDDL_REVISION_1, &descriptor_, nullptr)) {
    attributes_.lpSecurityDescriptor = descriptor_;
  }
}

UserOnlySecurity::~UserOnlySecurity() {
  if (descriptor_ != nullptr) LocalFree(descriptor_);
}

}  // namespace ravonde::win32
