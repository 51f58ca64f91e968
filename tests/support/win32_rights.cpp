/*
 * Checks that a path's access list grants rights to the current user and the local system account
 * and to no other. It holds the SIDs as byte vectors, reads the path's DACL and compares each
 * entry with the two accounts. The user must appear at least once, while an entry for the system
 * may be absent. A fatal assertion leaves this function but not the test that called it.
 */
#include "support/win32_rights.h"

#include <windows.h>

#include <aclapi.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "base/file_path.h"

namespace ravonde::testing {
namespace {

using Sid = std::vector<char>;

Sid SidBytes(const void* sid) {
  const char* bytes = static_cast<const char*>(sid);
  // The length of a SID varies with its number of sub-authorities, so it is asked for rather than
  // assumed.
  return Sid(bytes, bytes + GetLengthSid(const_cast<void*>(sid)));
}

Sid UserSid() {
  HANDLE token = nullptr;
  Sid user;
  if (!OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, &token)) return user;
  DWORD size = 0;
  // This call has no buffer and serves to get the size, which varies because the SID's bytes
  // follow the TOKEN_USER struct.
  GetTokenInformation(token, TokenUser, nullptr, 0, &size);
  std::vector<char> buffer(size);
  if (size > 0 && GetTokenInformation(token, TokenUser, buffer.data(), size, &size)) {
    user = SidBytes(reinterpret_cast<TOKEN_USER*>(buffer.data())->User.Sid);
  }
  CloseHandle(token);
  return user;
}

}  // namespace

void ExpectOnlyTheUser(const std::filesystem::path& path) {
  SCOPED_TRACE(PathText(path));
  const Sid user = UserSid();
  ASSERT_FALSE(user.empty());
  Sid system(SECURITY_MAX_SID_SIZE);
  DWORD size = static_cast<DWORD>(system.size());
  ASSERT_TRUE(CreateWellKnownSid(WinLocalSystemSid, nullptr, system.data(), &size));
  // Cut to the length really used; leftover bytes would make the comparison with an entry's SID
  // fail.
  system.resize(size);

  PACL dacl = nullptr;
  PSECURITY_DESCRIPTOR descriptor = nullptr;
  std::wstring name = path.wstring();
  ASSERT_EQ(GetNamedSecurityInfoW(name.data(), SE_FILE_OBJECT, DACL_SECURITY_INFORMATION, nullptr,
                                  nullptr, &dacl, nullptr, &descriptor),
            static_cast<DWORD>(ERROR_SUCCESS));
  // A null DACL grants everyone everything.
  EXPECT_NE(dacl, nullptr);
  bool userAllowed = false;
  for (DWORD i = 0; dacl != nullptr && i < dacl->AceCount; ++i) {
    ACE_HEADER* header = nullptr;
    ASSERT_TRUE(GetAce(dacl, i, reinterpret_cast<void**>(&header)));
    // Only allowing entries: a denying one would not be made by the program.
    ASSERT_EQ(header->AceType, ACCESS_ALLOWED_ACE_TYPE) << "entry " << i;
    // SidStart is the first part of a SID stored inside the entry itself, so its address is that
    // of the SID.
    const Sid sid = SidBytes(&reinterpret_cast<ACCESS_ALLOWED_ACE*>(header)->SidStart);
    EXPECT_TRUE(sid == user || sid == system) << "entry " << i << " grants another account";
    userAllowed = userAllowed || sid == user;
  }
  EXPECT_TRUE(userAllowed);
  // dacl points into this block, so it is freed after the loop.
  LocalFree(descriptor);
}

}  // namespace ravonde::testing
