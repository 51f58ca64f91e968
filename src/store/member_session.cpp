#include "store/member_session.h"

#include "platform/folders.h"

namespace ravonde {

MaterialLibrary& MemberSession::OpenLibrary(int64_t memberId) {
  // The old file is closed before the new one opens: both may be the same file.
  library_.reset();
  library_ = std::make_unique<MaterialLibrary>(MaterialLibraryFile(memberId));
  return *library_;
}

void MemberSession::LoadSettings(int32_t memberId) {
  LoadUserSettings(UserSettingsFile(), memberId, Settings);
  Signatures.clear();
  WeixinTargets.clear();
  if (library_) {
    Signatures = library_->LoadSigns();
    WeixinTargets = library_->LoadWeixinTargets();
  }
  // Hook: SetSpeed(QQSpeed) on QQ.
}

bool MemberSession::SaveSettings(int32_t memberId) const {
  return SaveUserSettings(UserSettingsFile(), memberId, Settings);
}

std::string UserSettingsFile() {
  return ProgramFolder() + "rvnd.ini";
}

}  // namespace ravonde
