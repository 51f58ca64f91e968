#include "store/user_settings.h"

#include "base/folders.h"
#include "base/ini_file.h"
#include "base/codepage.h"
#include "store/material_library.h"

namespace ravonde {
namespace {

std::string SectionOf(int32_t memberId) {
  return "user_" + std::to_string(memberId);
}

// Only the low byte of a stored small integer counts.
uint8_t ReadByte(const IniFile& file, const std::string& section, const char* key,
                 uint8_t fallback) {
  return static_cast<uint8_t>(file.ReadInteger(section, key, fallback) & 0xFF);
}

std::string SettingsFile() {
  return ProgramFolder() + "rvnd.ini";
}

}  // namespace

TUserSettings UserSettings;

std::string DefaultContentTemplate() {
  return Ansi(
      "[!pic!]\\n[!title!]\\n现在购买仅需【￥[!price!]元】！\\n[!couponbox!]原价【￥[!realprice!]"
      "元】"
      "\\n领[!coupon!]后[!/couponbox!]下单：[!link!]");
}

void LoadUserSettings(const std::string& iniPath, int32_t memberId, TUserSettings& settings) {
  const IniFile file = IniFile::Load(iniPath);
  const std::string section = SectionOf(memberId);
  const TUserSettings defaults;
  TUserSettings& s = settings;

  s.AdZone = file.ReadInteger(section, "AdZone", defaults.AdZone);
  s.Loc = file.ReadInteger(section, "Loc", defaults.Loc);
  s.CopyToClipboard = file.ReadBool(section, "CopyToClipboard", defaults.CopyToClipboard);
  s.SendToQQ = file.ReadBool(section, "SendToQQ", defaults.SendToQQ);
  s.Campaign = file.ReadBool(section, "Campaign", defaults.Campaign);
  s.SkipCampaignPro = file.ReadBool(section, "SkipCampaignPro", defaults.SkipCampaignPro);
  s.ClearSource = file.ReadBool(section, "ClearSource", defaults.ClearSource);
  s.QQHD = file.ReadBool(section, "QQHD", defaults.QQHD);
  s.ContentTemplate = DefaultContentTemplate();
  s.longCoupons = file.ReadBool(section, "longCoupons", defaults.longCoupons);
  s.UseSign = file.ReadBool(section, "UseSign", defaults.UseSign);
  s.UseSignTime = file.ReadBool(section, "UseSignTime", defaults.UseSignTime);
  s.sl_coupon = file.ReadString(section, "sl_coupon", defaults.sl_coupon);
  s.sl_auction = file.ReadString(section, "sl_auction", defaults.sl_auction);
  s.sl_2in1 = file.ReadString(section, "sl_2in1", defaults.sl_2in1);
  s.sl_other = file.ReadString(section, "sl_other", defaults.sl_other);
  s.All2in1 = file.ReadBool(section, "All2in1", defaults.All2in1);
  s.wx_InvTime = ReadByte(file, section, "wx_InvTime", defaults.wx_InvTime);
  s.useToken = file.ReadBool(section, "useToken", defaults.useToken);
  s.useCouponToken = file.ReadBool(section, "useCouponToken", defaults.useCouponToken);
  s.QQSpeed = ReadByte(file, section, "QQSpeed", defaults.QQSpeed);
  s.WXSpeed = ReadByte(file, section, "WXSpeed", defaults.WXSpeed);
}

bool SaveUserSettings(const std::string& iniPath, int32_t memberId, const TUserSettings& settings) {
  IniFile file = IniFile::Load(iniPath);
  const std::string section = SectionOf(memberId);
  const TUserSettings& s = settings;

  file.WriteInteger(section, "AdZone", s.AdZone);
  file.WriteInteger(section, "Loc", s.Loc);
  file.WriteBool(section, "CopyToClipboard", s.CopyToClipboard);
  file.WriteBool(section, "SendToQQ", s.SendToQQ);
  file.WriteBool(section, "Campaign", s.Campaign);
  file.WriteBool(section, "SkipCampaignPro", s.SkipCampaignPro);
  file.WriteBool(section, "ClearSource", s.ClearSource);
  file.WriteBool(section, "QQHD", s.QQHD);
  file.WriteBool(section, "longCoupons", s.longCoupons);
  file.WriteBool(section, "UseSign", s.UseSign);
  file.WriteBool(section, "UseSignTime", s.UseSignTime);
  file.WriteBool(section, "useToken", s.useToken);
  file.WriteBool(section, "useCouponToken", s.useCouponToken);
  file.Write(section, "sl_coupon", s.sl_coupon);
  file.Write(section, "sl_auction", s.sl_auction);
  file.Write(section, "sl_2in1", s.sl_2in1);
  file.Write(section, "sl_other", s.sl_other);
  file.WriteBool(section, "All2in1", s.All2in1);
  file.WriteInteger(section, "wx_InvTime", s.wx_InvTime);
  file.WriteInteger(section, "QQSpeed", s.QQSpeed);
  file.WriteInteger(section, "WXSpeed", s.WXSpeed);
  return file.Save(iniPath);
}

void LoadUserSettings(int32_t memberId) {
  LoadUserSettings(SettingsFile(), memberId, UserSettings);
  // The signatures and WeChat targets live in the member's material library.
  Signatures.clear();
  WeixinTargets.clear();
  if (MaterialLibrary* library = CurrentMaterialLibrary()) {
    Signatures = library->LoadSigns();
    WeixinTargets = library->LoadWeixinTargets();
  }
  // Hook: SetSpeed(QQSpeed) on QQ.
}

bool SaveUserSettings(int32_t memberId) {
  return SaveUserSettings(SettingsFile(), memberId, UserSettings);
}

}  // namespace ravonde
