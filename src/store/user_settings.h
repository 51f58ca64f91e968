#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "base/build_settings.h"

namespace ravonde {

class IniFile;

// The settings of one member, kept in his own section "user_<member id>" of "rvnd.ini". Each
// field bears the name of its key in the file; the initial values are the defaults that a
// missing key (or a value that is not a number where one is expected) yields.
struct TUserSettings {
  int32_t AdZone = -1;  // chosen promotion site; -1 none
  int32_t Loc = -1;     // chosen ad zone of that site; -1 none
  bool CopyToClipboard = true;
  bool SendToQQ = false;
  bool Campaign = true;
  bool SkipCampaignPro = true;
  bool ClearSource = true;
  bool QQHD = true;
  bool longCoupons = false;
  bool UseSign = false;
  bool UseSignTime = false;
  bool useToken = false;
  bool useCouponToken = false;
  // Short-link domains by kind of link; empty means no short link.
  std::string sl_coupon;
  std::string sl_auction;
  std::string sl_2in1;  // the build's shortLinkDomain by default (DefaultUserSettings)
  std::string sl_other;
  bool All2in1 = true;
  uint8_t wx_InvTime = 3;
  uint8_t QQSpeed = 2;  // 0 slow .. 4 fast
  uint8_t WXSpeed = 2;
  // Enhanced recognition in conversions: share pages are followed and the tokens of the table
  // in the program folder removed too.
  bool EnhancedRecognition = false;

  // The built-in template of a product's promotion text (ANSI). Not stored in the file: every
  // load sets it anew.
  std::string ContentTemplate;

  friend bool operator==(const TUserSettings&, const TUserSettings&) = default;
};

// The built-in content template; "\n" in it is the two characters backslash and n.
std::string DefaultContentTemplate();

// The settings of a member who has none stored yet.
TUserSettings DefaultUserSettings(const BuildSettings& build);

// Fills settings from the member's section of the INI file at iniPath. A missing file, section
// or key gives the default of DefaultUserSettings.
void LoadUserSettings(const std::string& iniPath, int32_t memberId, const BuildSettings& build,
                      TUserSettings& settings);
void LoadUserSettings(const IniFile& file, int32_t memberId, const BuildSettings& build,
                      TUserSettings& settings);
// Writes all keys of settings, in their fixed order, into the member's section, leaving every
// other section and key of the file as it was. False when the file cannot be written.
bool SaveUserSettings(const std::string& iniPath, int32_t memberId, const TUserSettings& settings);

// The WeChat client generation that group sending found on this computer the last time it
// looked (the name of its profile, ANSI), empty when it found none. Kept in the section
// "ChatClients" of the settings file, apart from the members' sections.
std::string LoadFoundWeixinClient(const std::string& iniPath);
bool SaveFoundWeixinClient(const std::string& iniPath, const std::string& name);

// True for the name of a key of a member's section (letter case as stored).
bool IsUserSettingKey(std::string_view name);

}  // namespace ravonde
