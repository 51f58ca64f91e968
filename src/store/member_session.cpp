#include "store/member_session.h"

#include "platform/folders.h"

namespace ravonde {

MaterialLibrary& MemberSession::OpenLibrary(const BuildSettings& build, int64_t memberId) {
  // The old file is closed before the new one opens: both may be the same file.
  library_.reset();
  library_ = std::make_unique<MaterialLibrary>(MaterialLibraryFile(build, memberId));
  return *library_;
}

void MemberSession::LoadSettings(const BuildSettings& build, int32_t memberId) {
  LoadUserSettings(UserSettingsFile(build), memberId, build, Settings);
  settingsMember_ = memberId;
  Signatures.clear();
  WeixinTargets.clear();
  if (library_) {
    Signatures = library_->LoadSigns();
    WeixinTargets = library_->LoadWeixinTargets();
  }
  // Hook: SetSpeed(QQSpeed) on QQ.
}

bool MemberSession::SaveSettings(const BuildSettings& build) const {
  if (!settingsMember_) return false;
  return SaveUserSettings(UserSettingsFile(build), *settingsMember_, Settings);
}

std::string UserSettingsFile(const BuildSettings& build) {
  return ProgramFolder(build) + "rvnd.ini";
}

}  // namespace ravonde
