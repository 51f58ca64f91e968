// The publisher account's JSON endpoints: who the session belongs to, the earnings figures, the
// orders report and the promotion sites with their ad zones, which the account can add to.
//
// The session is the cookie "cookie2" that the publisher's sign-on sets: "s" followed by the
// member id. Without it the context answers noLogin and the other endpoints send the browser to
// the portal's login page, as the platform does. The account's data is one set shared by every
// member id, changed by scenarios and by the creating endpoints, and reset with the simulator.
#include <algorithm>
#include <cctype>
#include <cinttypes>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <optional>
#include <vector>

#include "areas.h"
#include "demo_orders.h"

namespace ravonde::sim {
namespace {

using Json = nlohmann::ordered_json;

struct AdZone {
  int64_t id = 0;
  std::string name;
};

struct Site {
  int64_t id = 0;
  std::string name;
  // Present but empty differs from none: it is listed as an empty array.
  std::optional<std::vector<AdZone>> sub;  // none: the list shows the site without "sub"
};

// Every line of the orders report has a payStatus of this cycle; 12 (paid, not settled yet)
// has null earningTime and realPayFee.
constexpr int kPayStatuses[] = {12, 3, 14};
// Serves both as the page size when the request names none and as the largest one allowed.
constexpr int kPageSize = 100;

// The data that request handlers and scenario setters share. Each of them holds the mutex while it
// touches a field; the zeros in the declarations are replaced at once, as the constructor calls
// Reset.
class AccountArea : public Area {
 public:
  AccountArea() { Reset(); }

  void Reset() override {
    std::lock_guard lock(mutex);
    nick = "测试账号";
    curMonthTotal = 1234.56;
    yesterdayTotal = 78.9;
    sites = {
        {20001, "Ravonde导购", std::vector<AdZone>{{300001, "QQ群推广"}, {300002, "微信群推广"}}},
        {20002, "测试网站", std::vector<AdZone>{{300003, "默认推广位"}}}};
    // Both counters start above the ids of the sites and zones set up here, so created entries do
    // not collide with them.
    nextSiteId = 30001;
    nextZoneId = 400001;
    payments = 3;
  }

  std::mutex mutex;
  std::string nick;
  // Kept as JSON rather than a number, so that a scenario can set a figure as a number or as a
  // text and the reply shows it in the same form.
  Json curMonthTotal;
  Json yesterdayTotal;
  std::vector<Site> sites;
  int64_t nextSiteId = 0;
  int64_t nextZoneId = 0;
  int payments = 0;
};

// The value of one pair of a Cookie header; none when the header has no such pair.
std::optional<std::string> CookieValue(const std::string& header, std::string_view name) {
  // Walks the pairs between semicolons and returns the first match: "a=1; cookie2=s42" gives "s42"
  // for cookie2.
  size_t at = 0;
  while (at < header.size()) {
    size_t end = header.find(';', at);
    if (end == std::string::npos) end = header.size();
    std::string_view pair(header.data() + at, end - at);
    while (!pair.empty() && pair.front() == ' ') pair.remove_prefix(1);
    // The equals sign must follow the name directly, so "cookie25=x" is not taken for cookie2. The
    // size test comes first because it keeps the index in range.
    if (pair.size() > name.size() && pair.substr(0, name.size()) == name &&
        pair[name.size()] == '=') {
      return std::string(pair.substr(name.size() + 1));
    }
    at = end + 1;
  }
  return std::nullopt;
}

// The member the session cookie signs in; none without a valid "cookie2".
std::optional<int64_t> SessionMember(const Exchange& ex) {
  std::optional<std::string> session =
      CookieValue(ex.request.get_header_value("Cookie"), "cookie2");
  // Two to twelve characters mean the "s" and 1 to 11 digits, which cannot overflow the 64-bit sum
  // below: "s123456789" gives 123456789.
  if (!session || session->size() < 2 || session->size() > 12 || (*session)[0] != 's') {
    return std::nullopt;
  }
  int64_t member = 0;
  for (size_t i = 1; i < session->size(); ++i) {
    // The cast is needed because isdigit is undefined for negative char values, which bytes above
    // 127 can be.
    if (!std::isdigit(static_cast<unsigned char>((*session)[i]))) return std::nullopt;
    member = member * 10 + ((*session)[i] - '0');
  }
  return member;
}

// No session: the platform sends the browser to its login page.
bool RequireSession(Exchange& ex) {
  // On false the redirect has already been written to the exchange, so the handler must return
  // without answering again.
  if (SessionMember(ex)) return true;
  ex.Redirect(302, ex.sim.Url(HostRole::kPortal, "http", "/member/login.htm"));
  return false;
}

// The forms of the creating endpoints carry the cookie's anti-forgery token, as the platform's
// own page sends it.
bool TokenMatches(const Exchange& ex) {
  std::optional<std::string> token =
      CookieValue(ex.request.get_header_value("Cookie"), "_tb_token_");
  std::optional<std::string> sent = FindParam(ex.request.body, "_tb_token_");
  // Two absent or two empty tokens do not count as a match; the form has to repeat a real cookie
  // value.
  return token && sent && !token->empty() && *token == *sent;
}

// The envelope of a successful answer. It does not end the handler, so callers return after it or
// have it as their last step.
void Ok(Exchange& ex, Json data) {
  ex.Json({{"ok", true}, {"data", std::move(data)}});
}

// The counterpart of Ok: "ok" is false and the reason stands under info.message instead of data.
void Refused(Exchange& ex, const std::string& message) {
  ex.Json({{"ok", false}, {"info", {{"message", message}}}});
}

// The hour wraps at 24, so 86400 seconds give 00:00:00 and the text stays a valid time of day.
std::string Clock(int seconds) {
  char text[16];
  std::snprintf(text, sizeof text, "%02d:%02d:%02d", seconds / 3600 % 24, seconds / 60 % 60,
                seconds % 60);
  return text;
}

// Line i (from 0) of the report, dated on the report's first day.
Json PaymentLine(int i, const std::string& day) {
  int status = kPayStatuses[i % 3];
  std::string created = day + " " + Clock(8 * 3600 + i * 37);
  Json line = {{"auctionNum", 1 + i % 3},
               {"auctionTitle", "测试商品" + std::to_string(i + 1)},
               {"createTime", created}};
  // Status 12 leaves this field and realPayFee null, so readers of the report meet both the null
  // and the filled form.
  line["earningTime"] = status == 12 ? Json(nullptr) : Json(day + " 23:59:59");
  line["feeString"] = Amount(37 * (i + 1));
  line["payStatus"] = status;
  // These ids lie above 2^53, so a reader that holds JSON numbers as doubles would lose their last
  // digits.
  line["taobaoTradeParentId"] = int64_t{1000000000000000000} + i;
  line["realPayFee"] = status == 12 ? Json(nullptr) : Json(1.5 * (i + 1));
  line["totalAlipayFeeString"] = Amount(1990 * (i + 1));
  return line;
}

// Takes no lock itself; the caller holds the area's mutex while the list is built.
Json SitesJson(const std::vector<Site>& sites) {
  Json list = Json::array();
  for (const Site& site : sites) {
    Json s = {{"id", site.id}, {"name", site.name}};
    // A site without the optional gets no "sub" key at all, which differs from an empty array.
    if (site.sub) {
      s["sub"] = Json::array();
      for (const AdZone& zone : *site.sub)
        s["sub"].push_back({{"id", zone.id}, {"name", zone.name}});
    }
    list.push_back(std::move(s));
  }
  return list;
}

// A missing "sites", or one that is no array, gives an empty list, the state of a new account.
// Missing ids become 0 and missing names empty; a value of the wrong type makes the JSON library
// throw.
std::vector<Site> SitesFromParams(const nlohmann::json& params) {
  std::vector<Site> sites;
  if (!params.contains("sites") || !params["sites"].is_array()) return sites;
  for (const auto& s : params["sites"]) {
    Site site{s.value("id", int64_t{0}), s.value("name", std::string()), std::nullopt};
    if (s.contains("sub") && s["sub"].is_array()) {
      // Creates the list before the loop, so an empty "sub" array stays present and empty.
      site.sub.emplace();
      for (const auto& z : s["sub"]) {
        site.sub->push_back({z.value("id", int64_t{0}), z.value("name", std::string())});
      }
    }
    sites.push_back(std::move(site));
  }
  return sites;
}

}  // namespace

// The handlers and scenario setters below capture the area by reference, so it has to live as long
// as they can be called. The simulator is handed its ownership here.
void AddAccountRoutes(Simulator& sim) {
  auto& area = static_cast<AccountArea&>(sim.AddArea(std::make_unique<AccountArea>()));
  Scenarios& s = sim.scenarios();
  s.Register("context-no-login", "the context answers noLogin whatever the session cookie");
  s.Register("account",
             "the account's {\"nick\": TEXT, \"curMonthTotal\": N, \"yesterdayTotal\": N} (each "
             "optional; figures as JSON numbers or texts)",
             [&area](const nlohmann::json& params) {
               std::lock_guard lock(area.mutex);
               // Each field is changed only when given; the others keep their earlier value.
               if (params.contains("nick")) area.nick = params["nick"].get<std::string>();
               if (params.contains("curMonthTotal")) {
                 // The parameters and the field are different JSON types, as the field's type
                 // keeps key order. Going through text converts between them and leaves a number a
                 // number and a text a text.
                 area.curMonthTotal = Json::parse(params["curMonthTotal"].dump());
               }
               if (params.contains("yesterdayTotal")) {
                 area.yesterdayTotal = Json::parse(params["yesterdayTotal"].dump());
               }
             });
  s.Register("account-no-figures", "the account figures come without curMonthTotal");
  s.Register("payments",
             "the orders report holds {\"count\": N} generated lines (3 when not given), "
             "payStatus 12, 3, 14 in turn, dated on the report's first day, in place of the "
             "demo account's month of orders",
             [&area](const nlohmann::json& params) {
               std::lock_guard lock(area.mutex);
               area.payments = params.value("count", 3);
             });
  s.Register("adzones",
             "the account's sites {\"sites\": [{\"id\", \"name\", \"sub\": [{\"id\", "
             "\"name\"}]}]}; a site without \"sub\" is listed without it, [] is a new account",
             [&area](const nlohmann::json& params) {
               // Parsed before the lock and before the assignment, so parameters that throw leave
               // the old sites in place.
               std::vector<Site> sites = SitesFromParams(params);
               std::lock_guard lock(area.mutex);
               area.sites = std::move(sites);
             });
  s.Register("adzones-frozen", "guideAdd and selfAdzoneCreate answer ok but create nothing");
  s.Register("adzones-no-list", "the site list comes without otherAdzones");

  Router& r = sim.router();
  r.Get(HostRole::kPublisher, "/common/getUnionPubContextInfo\\.json", [&area](Exchange& ex) {
    std::optional<int64_t> member = SessionMember(ex);
    // Unlike the other endpoints this one does not redirect: a missing session is a successful
    // answer that carries noLogin.
    if (!member || ex.sim.scenarios().Active("context-no-login")) {
      Ok(ex, {{"noLogin", true}});
      return;
    }
    std::lock_guard lock(area.mutex);
    // Only the second demo member has a fixed nick; every other id sees the shared one, which the
    // account scenario can change.
    const std::string nick = *member == kSecondDemoMember ? "演示账号二" : area.nick;
    Ok(ex, {{"memberid", *member}, {"mmNick", nick}, {"memberType", 1}});
  });

  r.Get(HostRole::kPublisher, "/overview/unionaccountinfo\\.json", [&area](Exchange& ex) {
    if (!RequireSession(ex)) return;
    // Tested before the member, so the scenario also hides the second demo member's figures.
    if (ex.sim.scenarios().Active("account-no-figures")) {
      Ok(ex, {{"lastMonthTotal", 0}});
      return;
    }
    if (SessionMember(ex) == kSecondDemoMember) {
      Ok(ex, {{"curMonthTotal", 86.4}, {"yesterdayTotal", 5.2}, {"lastMonthTotal", 0}});
      return;
    }
    std::lock_guard lock(area.mutex);
    Ok(ex, {{"curMonthTotal", area.curMonthTotal},
            {"yesterdayTotal", area.yesterdayTotal},
            {"lastMonthTotal", 0}});
  });

  r.Get(HostRole::kPublisher, "/report/getTbkPaymentDetails\\.json", [&area](Exchange& ex) {
    if (!RequireSession(ex)) return;
    // Without the scenario the demo report answers, and paging values go to it unchecked: a
    // missing number arrives as 0.
    if (!ex.sim.scenarios().Active("payments")) {
      Ok(ex, DemoOrderReport({std::atoi(ex.Query("queryType").c_str()), ex.Query("payStatus"),
                              ex.Query("startTime"), ex.Query("endTime"),
                              std::atoi(ex.Query("toPage").c_str()),
                              std::atoi(ex.Query("perPageSize").c_str())}));
      return;
    }
    // Only the count is copied under the lock; the lines are built after it is released.
    int count = 0;
    {
      std::lock_guard lock(area.mutex);
      count = area.payments;
    }
    std::string wanted = ex.Query("payStatus");
    // A missing, zero or negative page is read as page 1.
    int page = std::max(1, std::atoi(ex.Query("toPage").c_str()));
    int perPage = std::atoi(ex.Query("perPageSize").c_str());
    if (perPage <= 0 || perPage > kPageSize) perPage = kPageSize;
    std::string day = ex.Query("startTime");

    Json lines = Json::array();
    int matching = 0;
    for (int i = 0; i < count; ++i) {
      if (!wanted.empty() && std::to_string(kPayStatuses[i % 3]) != wanted) continue;
      // Counts every match, also those outside the page, so "items" below is the total. With 5
      // matches and 2 per page the quotients are 0, 0, 1, 1, 2, and page 2 gets the third and
      // fourth.
      if (matching++ / perPage == page - 1) lines.push_back(PaymentLine(i, day));
    }
    Ok(ex, {{"paymentList", std::move(lines)},
            {"paginator", {{"page", page}, {"items", matching}, {"length", perPage}}}});
  });

  r.Get(HostRole::kPublisher, "/common/adzone/newSelfAdzone2\\.json", [&area](Exchange& ex) {
    if (!RequireSession(ex)) return;
    // The answer is still a success with its tag; just the list is absent, unlike an account
    // without sites, whose list is empty.
    if (ex.sim.scenarios().Active("adzones-no-list")) {
      Ok(ex, {{"tag", 29}});
      return;
    }
    std::lock_guard lock(area.mutex);
    Ok(ex, {{"otherAdzones", SitesJson(area.sites)}, {"tag", 29}});
  });

  r.Post(HostRole::kPublisher, "/common/site/generalize/guideAdd\\.json", [&area](Exchange& ex) {
    if (!RequireSession(ex)) return;
    if (!TokenMatches(ex)) return Refused(ex, "_tb_token_ error");
    std::string name = ex.Form("name");
    if (name.empty() || ex.Form("categoryId").empty()) return Refused(ex, "请填写导购名称和类目");
    // Comes after the token and form checks, so a bad form is refused here too, and before the
    // counter, so no id is used up.
    if (ex.sim.scenarios().Active("adzones-frozen")) return Ok(ex, Json::object());
    std::lock_guard lock(area.mutex);
    int64_t id = area.nextSiteId++;
    // The new site has no "sub" in the list until its first ad zone is created.
    area.sites.push_back({id, name, std::nullopt});
    Ok(ex, {{"guideId", id}});
  });

  r.Post(HostRole::kPublisher, "/common/adzone/selfAdzoneCreate\\.json", [&area](Exchange& ex) {
    if (!RequireSession(ex)) return;
    if (!TokenMatches(ex)) return Refused(ex, "_tb_token_ error");
    std::string name = ex.Form("newadzonename");
    // Text that is no number becomes 0, which ends in the refusal below unless a scenario set up a
    // site with id 0.
    int64_t siteId = std::atoll(ex.Form("siteid").c_str());
    if (name.empty() || ex.Form("selectact") != "add") return Refused(ex, "请填写推广位名称");
    if (ex.sim.scenarios().Active("adzones-frozen")) return Ok(ex, Json::object());
    std::lock_guard lock(area.mutex);
    for (Site& site : area.sites) {
      if (site.id != siteId) continue;
      // The first zone of a site turns its absent list into a present one; without this the
      // push_back would act on an empty optional.
      if (!site.sub) site.sub.emplace();
      // The id is drawn only once the site is found, so refused requests leave no gaps in the
      // numbering.
      int64_t id = area.nextZoneId++;
      site.sub->push_back({id, name});
      return Ok(ex, {{"adzoneId", id}, {"siteId", siteId}});
    }
    // Reached only when no site has the id, as a match returns from inside the loop.
    Refused(ex, "导购不存在");
  });
}

}  // namespace ravonde::sim
