/*
 * Moves a member's settings between TUserSettings and an INI file by way of one table that pairs
 * each key with a pointer to its field. Loading, saving and the key-name test all walk that table,
 * so they agree on what is stored. A save reads the whole file, changes the one section in memory
 * and then replaces the file, which keeps the other members' sections. The name of the found
 * WeChat client takes the same route into a section of its own.
 */
#include "store/user_settings.h"

#include "base/codepage.h"
#include "base/ini_file.h"
#include "platform/replace_file.h"

#include <type_traits>
#include <variant>

namespace ravonde {
namespace {

// Member 42 has the section "user_42". Changing this form would cut members off from their stored
// settings.
std::string SectionOf(int32_t memberId) {
  return "user_" + std::to_string(memberId);
}

// The keys of a member's section, in the order a save writes them, with their fields.
struct UserSettingKey {
  const char* name;
  // The alternative held tells std::visit which type the field has, and so which read or write
  // call is compiled for it. A field of a new type needs an alternative here and a look at the
  // branches in both load and save.
  std::variant<int32_t TUserSettings::*, bool TUserSettings::*, uint8_t TUserSettings::*,
               std::string TUserSettings::*>
      field;
};
// A field without a row here is neither loaded nor saved. Renaming a key makes values stored under
// the old name fall back to their defaults.
const UserSettingKey kUserSettingKeys[] = {
    {"AdZone", &TUserSettings::AdZone},
    {"Loc", &TUserSettings::Loc},
    {"CopyToClipboard", &TUserSettings::CopyToClipboard},
    {"SendToQQ", &TUserSettings::SendToQQ},
    {"Campaign", &TUserSettings::Campaign},
    {"SkipCampaignPro", &TUserSettings::SkipCampaignPro},
    {"ClearSource", &TUserSettings::ClearSource},
    {"QQHD", &TUserSettings::QQHD},
    {"longCoupons", &TUserSettings::longCoupons},
    {"UseSign", &TUserSettings::UseSign},
    {"UseSignTime", &TUserSettings::UseSignTime},
    {"useToken", &TUserSettings::useToken},
    {"useCouponToken", &TUserSettings::useCouponToken},
    {"sl_coupon", &TUserSettings::sl_coupon},
    {"sl_auction", &TUserSettings::sl_auction},
    {"sl_2in1", &TUserSettings::sl_2in1},
    {"sl_other", &TUserSettings::sl_other},
    {"All2in1", &TUserSettings::All2in1},
    {"wx_InvTime", &TUserSettings::wx_InvTime},
    {"QQSpeed", &TUserSettings::QQSpeed},
    {"WXSpeed", &TUserSettings::WXSpeed},
    {"EnhancedRecognition", &TUserSettings::EnhancedRecognition},
};

}  // namespace

std::string DefaultContentTemplate() {
  return Ansi(
      "[!pic!]\\n[!title!]\\n现在购买仅需【￥[!price!]元】！\\n[!couponbox!]原价【￥[!realprice!]"
      "元】"
      "\\n领[!coupon!]后[!/couponbox!]下单：[!link!]");
}

TUserSettings DefaultUserSettings(const BuildSettings& build) {
  TUserSettings settings;
  // The other defaults are the member initializers of TUserSettings; this one depends on the
  // build.
  settings.sl_2in1 = build.shortLinkDomain;
  return settings;
}

void LoadUserSettings(const IniFile& file, int32_t memberId, const BuildSettings& build,
                      TUserSettings& settings) {
  const std::string section = SectionOf(memberId);
  const TUserSettings defaults = DefaultUserSettings(build);
  for (const UserSettingKey& key : kUserSettingKeys) {
    // The lambda is compiled once for each field type, and field is a pointer to member that works
    // on both settings and defaults. In the uint8_t branch a stored 258 becomes 258 & 0xFF = 2.
    std::visit(
        [&](auto field) {
          using Value = std::remove_reference_t<decltype(settings.*field)>;
          if constexpr (std::is_same_v<Value, bool>) {
            settings.*field = file.ReadBool(section, key.name, defaults.*field);
          } else if constexpr (std::is_same_v<Value, std::string>) {
            settings.*field = file.ReadString(section, key.name, defaults.*field);
          } else if constexpr (std::is_same_v<Value, uint8_t>) {
            // Only the low byte of a stored small integer counts.
            settings.*field =
                static_cast<uint8_t>(file.ReadInteger(section, key.name, defaults.*field) & 0xFF);
          } else {
            settings.*field = file.ReadInteger(section, key.name, defaults.*field);
          }
        },
        key.field);
  }
  // The template has no key in the table, so without this line a value from an earlier load would
  // stay in settings.
  settings.ContentTemplate = DefaultContentTemplate();
}

void LoadUserSettings(const std::string& iniPath, int32_t memberId, const BuildSettings& build,
                      TUserSettings& settings) {
  LoadUserSettings(IniFile::Load(iniPath), memberId, build, settings);
}

bool SaveUserSettings(const std::string& iniPath, int32_t memberId, const TUserSettings& settings) {
  IniFile file = IniFile::Load(iniPath);
  const std::string section = SectionOf(memberId);
  for (const UserSettingKey& key : kUserSettingKeys) {
    // settings is const here, so the type needs remove_cvref_t: as const bool or const std::string
    // it would match neither of the first two branches and fall through to WriteInteger.
    std::visit(
        [&](auto field) {
          using Value = std::remove_cvref_t<decltype(settings.*field)>;
          if constexpr (std::is_same_v<Value, bool>) {
            file.WriteBool(section, key.name, settings.*field);
          } else if constexpr (std::is_same_v<Value, std::string>) {
            file.Write(section, key.name, settings.*field);
          } else {
            file.WriteInteger(section, key.name, settings.*field);
          }
        },
        key.field);
  }
  // A full disk or a kill midway must not empty every member's settings.
  std::string error;
  // The error text is dropped; callers learn only whether the write succeeded.
  return WriteFileReplacing(iniPath, file.Serialize(), error);
}

std::string LoadFoundWeixinClient(const std::string& iniPath) {
  return IniFile::Load(iniPath).ReadString("ChatClients", "WeixinFound", "");
}

bool SaveFoundWeixinClient(const std::string& iniPath, const std::string& name) {
  // The file is loaded first because the write below replaces it whole, members' sections
  // included.
  IniFile file = IniFile::Load(iniPath);
  file.Write("ChatClients", "WeixinFound", name);
  std::string error;
  return WriteFileReplacing(iniPath, file.Serialize(), error);
}

bool IsUserSettingKey(std::string_view name) {
  for (const UserSettingKey& key : kUserSettingKeys) {
    if (name == key.name) return true;
  }
  return false;
}

}  // namespace ravonde
