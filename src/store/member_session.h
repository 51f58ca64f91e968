#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "store/material_library.h"
#include "store/user_settings.h"

namespace ravonde {

// What belongs to the member who is signed in: his settings, his material library and the
// mirrors of its signatures and WeChat targets that group sending reads. Empty until sign-in.
class MemberSession {
 public:
  TUserSettings Settings;
  // Mirrors of the library's Signer and Weixin tables, filled by LoadSettings.
  std::vector<std::string> Signatures;
  std::vector<std::string> WeixinTargets;

  // Closes the library in use and opens the member's one (MaterialLibraryFile).
  MaterialLibrary& OpenLibrary(const BuildSettings& build, int64_t memberId);
  // The library in use; nullptr until one was opened.
  MaterialLibrary* Library() const { return library_.get(); }

  // Settings from the member's section of the program's "rvnd.ini", and the signatures and
  // WeChat targets from the library in use (empty when none is open).
  void LoadSettings(const BuildSettings& build, int32_t memberId);
  // Settings into the program's "rvnd.ini", in the section of the member they were loaded for,
  // whoever is signed in by now; false when none were loaded or the file cannot be written.
  bool SaveSettings(const BuildSettings& build) const;
  // The member whose settings these are; no value before LoadSettings.
  std::optional<int32_t> SettingsMember() const { return settingsMember_; }

 private:
  std::unique_ptr<MaterialLibrary> library_;
  std::optional<int32_t> settingsMember_;
};

// The program's settings file: "rvnd.ini" in the program folder.
std::string UserSettingsFile(const BuildSettings& build);

}  // namespace ravonde
