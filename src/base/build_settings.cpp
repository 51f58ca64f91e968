/*
 * Builds the program's settings in layers: the built-in defaults, then the settings files in their
 * given order, each overriding what came before. LoadProcessSettings takes the paths from
 * ProcessSettingsFiles and passes them to LoadBuildSettings, which starts from
 * DefaultBuildSettings. Text settings go through the kKeys table, so one that is not listed there
 * cannot be overridden from a file. The share hosts are a list and are handled apart from it.
 */
#include "base/build_settings.h"

#include <algorithm>
#include <cstdlib>
#include <string_view>
#include <utility>

#include "base/build_defaults.h"
#include "base/ini_file.h"
#include "base/text_helpers.h"
#include "base/xdg_folders.h"

namespace ravonde {
namespace {

// Member name in the settings file and where it lives in the record.
const std::pair<const char*, std::string BuildSettings::*> kKeys[] = {
    {"programVersion", &BuildSettings::programVersion},
    {"ansiCodePage", &BuildSettings::ansiCodePage},
    {"serviceHost", &BuildSettings::serviceHost},
    {"serviceKey", &BuildSettings::serviceKey},
    {"contentHost", &BuildSettings::contentHost},
    {"saleHost", &BuildSettings::saleHost},
    {"shortLinkDomain", &BuildSettings::shortLinkDomain},
    {"publicShortLinkDomain1", &BuildSettings::publicShortLinkDomain1},
    {"publicShortLinkDomain2", &BuildSettings::publicShortLinkDomain2},
    {"caBundle", &BuildSettings::caBundle},
    {"publisherHost", &BuildSettings::publisherHost},
    {"portalHost", &BuildSettings::portalHost},
    {"mediaHost", &BuildSettings::mediaHost},
    {"marketLoginHost", &BuildSettings::marketLoginHost},
    {"marketHomeHost", &BuildSettings::marketHomeHost},
    {"couponLandingHost", &BuildSettings::couponLandingHost},
    {"mobileShopHost", &BuildSettings::mobileShopHost},
    {"clickHost", &BuildSettings::clickHost},
    {"couponApplyHost", &BuildSettings::couponApplyHost},
    {"itemHost", &BuildSettings::itemHost},
    {"mallItemHost", &BuildSettings::mallItemHost},
    {"templateItemHost", &BuildSettings::templateItemHost},
    {"programFolder", &BuildSettings::programFolder},
};

// The hosts of a comma-separated list, without blanks around them and without empty ones.
std::vector<std::string> HostList(std::string_view text) {
  std::vector<std::string> hosts;
  while (!text.empty()) {
    const size_t comma = text.find(',');
    // Without a comma the length is npos and substr takes all that is left; the next line then
    // empties the text and ends the loop. "a, ,b" gives a and b.
    const std::string_view host = Trim(text.substr(0, comma));
    text = comma == std::string_view::npos ? std::string_view() : text.substr(comma + 1);
    if (!host.empty()) hosts.emplace_back(host);
  }
  return hosts;
}

}  // namespace

// A new text setting needs its default here and a row in kKeys. programFolder has only the row, so
// it keeps the value a fresh BuildSettings has until a file names one.
BuildSettings DefaultBuildSettings() {
  namespace d = build_defaults;
  BuildSettings s;
  s.programVersion = d::kProgramVersion;
  s.ansiCodePage = d::kAnsiCodePage;
  s.serviceHost = d::kServiceHost;
  s.serviceKey = d::kServiceKey;
  s.contentHost = d::kContentHost;
  s.saleHost = d::kSaleHost;
  s.shortLinkDomain = d::kShortLinkDomain;
  s.publicShortLinkDomain1 = d::kPublicShortLinkDomain1;
  s.publicShortLinkDomain2 = d::kPublicShortLinkDomain2;
  s.caBundle = d::kCaBundle;
  s.publisherHost = d::kPublisherHost;
  s.portalHost = d::kPortalHost;
  s.mediaHost = d::kMediaHost;
  s.marketLoginHost = d::kMarketLoginHost;
  s.marketHomeHost = d::kMarketHomeHost;
  s.couponLandingHost = d::kCouponLandingHost;
  s.mobileShopHost = d::kMobileShopHost;
  s.clickHost = d::kClickHost;
  s.couponApplyHost = d::kCouponApplyHost;
  s.itemHost = d::kItemHost;
  s.mallItemHost = d::kMallItemHost;
  s.templateItemHost = d::kTemplateItemHost;
  s.shareHosts = HostList(d::kShareHosts);
  return s;
}

BuildSettings LoadBuildSettings(const std::string& overridesFile) {
  // The vector type is spelled out to reach the other overload; bare braces around the string
  // would choose this one again.
  return LoadBuildSettings(std::vector<std::string>{overridesFile});
}

BuildSettings LoadBuildSettings(const std::vector<std::string>& overridesFiles) {
  BuildSettings s = DefaultBuildSettings();
  for (const std::string& path : overridesFiles) {
    IniFile file = IniFile::Load(path);
    for (const auto& [key, member] : kKeys) {
      // A key that the file does not have leaves the value of the earlier layers in place.
      if (auto value = file.Read("settings", key)) s.*member = *value;
    }
    // This replaces the whole list, including hosts added by earlier files, so it must come before
    // shareHost, which only adds. In one file, shareHosts "a,b" and shareHost "b,c" give a, b, c.
    if (auto value = file.Read("settings", "shareHosts")) s.shareHosts = HostList(*value);
    if (auto value = file.Read("settings", "shareHost")) {
      for (std::string& host : HostList(*value)) {
        // Each added host is in the list before the next is looked up, so a repeat within the same
        // value is dropped too. The comparison is exact, letter case included.
        if (std::find(s.shareHosts.begin(), s.shareHosts.end(), host) == s.shareHosts.end()) {
          s.shareHosts.push_back(std::move(host));
        }
      }
    }
  }
  return s;
}

#ifndef _WIN32
// Windows keeps the user's file beside the program: platform/win32/process_settings.cpp.
std::vector<std::string> ProcessSettingsFiles() {
  // The order is the priority, lowest first: the system's file, the user's file, then the one
  // named in the environment.
  std::vector<std::string> files;
  if (*build_defaults::kSystemSettingsFile != '\0') {
    files.push_back(build_defaults::kSystemSettingsFile);
  }
  std::string config = XdgConfigHome();
  // Joined without a separator, so the folder has to end with a slash.
  if (!config.empty()) files.push_back(config + "ravonde/settings.ini");
  const char* named = std::getenv("RAVONDE_SETTINGS");
  if (named != nullptr && *named != '\0') files.push_back(named);
  return files;
}
#endif

BuildSettings LoadProcessSettings() {
  // Reads the files anew on each call; a caller that needs steady values must keep its own copy.
  return LoadBuildSettings(ProcessSettingsFiles());
}

}  // namespace ravonde
