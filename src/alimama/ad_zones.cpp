#include "alimama/ad_zones.h"

#include <cstdint>
#include <optional>

#include "alimama/alimama.h"
#include "alimama/platform_request.h"
#include "alimama/query.h"
#include "base/build_settings.h"
#include "base/codepage.h"
#include "base/json.h"

namespace ravonde {
namespace {

// What a new site and ad zone are called.
constexpr const char* kProductName = "Ravonde";

// Reads of the site list in one Load at most. A new account needs three (no site, a site
// without ad zones, the complete list); two more allow for a creation the platform did not make
// at once. A platform that keeps refusing to create would otherwise be asked for ever; on the
// last read nothing more is created.
constexpr int kMaxListReads = 5;

std::string FormValue(const std::string& ansi) {
  return FormEncode(AnsiToUtf8Text(ansi));
}

}  // namespace

bool TAdZones::Load() {
  Loaded = false;
  TAlimamaUser& user = Owner.User;
  if (!user.SignedIn) return false;
  const Context& context = Owner.context();
  const BuildSettings& settings = context.settings;

  // One pass is one read of the list; a pass that had to create a site or an ad zone is followed
  // by another, since the new ones get their ids from the platform.
  for (int listReads = 1;; ++listReads) {
    Zones.clear();
    Json data = ParseReplyBytes(
        context,
        PlatformRequestBytes(
            Owner, PublisherAddress(settings, "/common/adzone/newSelfAdzone2.json?tag=29"),
            user.Cookie, "", PlatformCookie::kAccount),
        true);
    if (!data.is_object()) return false;
    auto sites = data.find("otherAdzones");
    if (sites == data.end() || !sites->is_array()) return false;
    const bool lastRead = listReads == kMaxListReads;

    if (sites->empty()) {
      if (lastRead) return false;
      // The account's first site; account1 names the maker's web site, account2 the account.
      PlatformRequest(
          Owner, PublisherAddress(settings, "/common/site/generalize/guideAdd.json"), user.Cookie,
          "name=" + FormValue(kProductName) +
              "&categoryId=23&account1=" + FormValue("http://" + settings.contentHost + "/") +
              "&account2=" + FormValue(user.MmNick),
          PlatformCookie::kAccount);
      continue;
    }

    bool created = false;
    for (const Json& site : *sites) {
      if (!site.is_object()) continue;
      TAdZone zone;
      zone.id = Low32(JsonInt64(site, "id"));
      zone.name = JsonText(site, "name");
      auto sub = site.find("sub");
      if (sub != site.end() && sub->is_array()) {
        for (const Json& loc : *sub) {
          if (loc.is_object()) {
            zone.locs.push_back({Low32(JsonInt64(loc, "id")), JsonText(loc, "name")});
          }
        }
      } else {
        if (lastRead) {
          Zones.clear();
          return false;
        }
        PlatformRequest(Owner, PublisherAddress(settings, "/common/adzone/selfAdzoneCreate.json"),
                        user.Cookie,
                        "tag=29&gcid=8&siteid=" + std::to_string(zone.id) +
                            "&selectact=add&newadzonename=" + FormValue(kProductName),
                        PlatformCookie::kAccount);
        created = true;
      }
      Zones.push_back(std::move(zone));
    }
    if (!created) break;
  }
  Loaded = true;
  return true;
}

int TAdZones::Count() {
  if (!Loaded && !Load()) return 0;
  return static_cast<int>(Zones.size());
}

void TAdZones::GetZone(unsigned index, TAdZone& zone) {
  zone = TAdZone{};
  if (!Loaded && !Load()) return;
  if (index < Zones.size()) zone = Zones[index];
}

}  // namespace ravonde
