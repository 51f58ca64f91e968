// The account's promotion sites and ad zones from the simulator's publisher host, with the site
// and ad zone that a new account gets.
#include <string>
#include <vector>

#include "account_fixture.h"
#include "alimama/query.h"
#include "base/build_settings.h"
#include "base/codepage.h"

namespace ravonde::testing {
namespace {

// Exercises loading of the account's sites and ad zones, including the creation requests sent when
// something is missing. Each test describes the simulator's site list with Sites, signs in where
// needed, and calls Count, GetZone or Load on the client. It then compares the resulting records
// with the requests the publisher host logged, which SiteCalls turns into short words. The
// scenario has to be in place before the first call that loads, because a successful load is kept
// and read again by later calls.
class AdZonesTest : public AccountTest {
 protected:
  // The site requests the publisher host received, in order: "list", "guideAdd", "create
  // <siteid>".
  static std::vector<std::string> SiteCalls() {
    std::vector<std::string> calls;
    // Entries of other hosts and other publisher paths are passed over, so requests made by
    // signing in do not disturb the expected order.
    for (const nlohmann::json& r : Sim().Log()) {
      if (r["role"] != "publisher") continue;
      const std::string path = r["path"];
      if (path == "/common/adzone/newSelfAdzone2.json") calls.push_back("list");
      if (path == "/common/site/generalize/guideAdd.json") calls.push_back("guideAdd");
      if (path == "/common/adzone/selfAdzoneCreate.json") {
        std::string body = r["body"];
        // The 7 is the length of "siteid=". In "tag=29&gcid=8&siteid=30001&selectact=add" the name
        // is found at 14, the value starts at 21 and the next '&' is at 26, which gives the five
        // characters "30001".
        size_t at = body.find("siteid=") + 7;
        calls.push_back("create " + body.substr(at, body.find('&', at) - at));
      }
    }
    return calls;
  }
  static void Sites(const nlohmann::json& sites) { Sim().Scenario("adzones", {{"sites", sites}}); }
};

TEST_F(AdZonesTest, SitesWithTheirAdZonesInReplyOrder) {
  // 4294967297 is 2^32 + 1, so a 32-bit id keeps just 1. The same site has an empty "sub" array,
  // which must not lead to a creation request.
  Sites({{{"id", 11}, {"name", "网站一"}, {"sub", {{{"id", 101}, {"name", "群一"}}}}},
         {{"id", 4294967297}, {"name", "网站二"}, {"sub", nlohmann::json::array()}},
         {{"id", 13},
          {"name", "网站三"},
          {"sub", {{{"id", 301}, {"name", "位一"}}, {{"id", 302}, {"name", "位二"}}}}}});
  ASSERT_NO_FATAL_FAILURE(SignIn());

  // Count loads the list once; later calls read what was loaded.
  EXPECT_EQ(client_.AdZones.Count(), 3);
  EXPECT_TRUE(client_.AdZones.Loaded);
  TAdZone zone;
  client_.AdZones.GetZone(2, zone);
  EXPECT_EQ(zone.id, 13);
  EXPECT_EQ(zone.name, Ansi("网站三"));
  ASSERT_EQ(zone.locs.size(), 2u);
  EXPECT_EQ(zone.locs[1].id, 302);
  EXPECT_EQ(zone.locs[1].name, Ansi("位二"));
  client_.AdZones.GetZone(1, zone);
  EXPECT_EQ(zone.id, 1) << "the low 32 bits of the site id";
  EXPECT_TRUE(zone.locs.empty()) << "an empty \"sub\" is a site with no ad zone to create";
  // Index 3 is one past the last site. The record still holds site 1 from the call before, so the
  // checks show that an index out of range clears it.
  client_.AdZones.GetZone(3, zone);
  EXPECT_EQ(zone.id, 0);
  EXPECT_EQ(zone.name, "");
  EXPECT_TRUE(zone.locs.empty());
  EXPECT_EQ(SiteCalls(), std::vector<std::string>{"list"});
}

// The first list is empty, so a site is requested; the second shows that site without an ad zone,
// so one is requested for it; the third is complete and ends the load.
TEST_F(AdZonesTest, NewAccountGetsASiteThenAnAdZone) {
  Sites(nlohmann::json::array());
  // The nick comes back in the guideAdd form as account2, percent-encoded from its UTF-8 bytes.
  Sim().Scenario("account", {{"nick", "淘客"}});
  ASSERT_NO_FATAL_FAILURE(SignIn());

  ASSERT_TRUE(client_.AdZones.Load());

  EXPECT_EQ(SiteCalls(),
            (std::vector<std::string>{"list", "guideAdd", "list", "create 30001", "list"}));
  std::vector<nlohmann::json> guideAdd = Publisher("/common/site/generalize/guideAdd.json");
  ASSERT_EQ(guideAdd.size(), 1u);
  EXPECT_EQ(guideAdd[0]["method"], "POST");
  const std::string body = guideAdd[0]["body"];
  const std::string form =
      "name=Ravonde&categoryId=23&account1=" + FormEncode("http://" + settings_.contentHost + "/") +
      "&account2=%E6%B7%98%E5%AE%A2&t=";
  // The value after "t=" is not fixed by the test, so the body is compared up to there and again
  // at its end.
  EXPECT_EQ(body.substr(0, form.size()), form) << body;
  EXPECT_TRUE(body.ends_with("&_tb_token_=tbtok56789")) << body;
  std::vector<nlohmann::json> create = Publisher("/common/adzone/selfAdzoneCreate.json");
  ASSERT_EQ(create.size(), 1u);
  EXPECT_TRUE(create[0]["body"].get<std::string>().starts_with(
      "tag=29&gcid=8&siteid=30001&selectact=add&newadzonename=Ravonde&t="));

  ASSERT_EQ(client_.AdZones.Zones.size(), 1u);
  const TAdZone& site = client_.AdZones.Zones[0];
  EXPECT_EQ(site.id, 30001);
  EXPECT_EQ(site.name, "Ravonde");
  ASSERT_EQ(site.locs.size(), 1u);
  EXPECT_EQ(site.locs[0].name, "Ravonde");
  EXPECT_GT(site.locs[0].id, 0);
}

TEST_F(AdZonesTest, OnlyTheSiteWithoutAdZonesGetsOneThenTheListIsReadAgain) {
  // Site 12 has no "sub" key at all, unlike the empty array in the first test, and this is what
  // asks for an ad zone.
  Sites({{{"id", 11}, {"name", "一"}, {"sub", {{{"id", 101}, {"name", "a"}}}}},
         {{"id", 12}, {"name", "二"}},
         {{"id", 13}, {"name", "三"}, {"sub", {{{"id", 301}, {"name", "c"}}}}}});
  ASSERT_NO_FATAL_FAILURE(SignIn());

  EXPECT_EQ(client_.AdZones.Count(), 3);

  EXPECT_EQ(SiteCalls(), (std::vector<std::string>{"list", "create 12", "list"}));
  TAdZone second;
  client_.AdZones.GetZone(1, second);
  ASSERT_EQ(second.locs.size(), 1u);
  EXPECT_EQ(second.locs[0].name, "Ravonde");
}

TEST_F(AdZonesTest, GivesUpWhenThePlatformCreatesNothing) {
  struct Case {
    const char* name;
    nlohmann::json sites;
    const char* creation;
  };
  const Case cases[] = {
      {"no site", nlohmann::json::array(), "guideAdd"},
      {"a site without ad zones", {{{"id", 12}, {"name", "二"}}}, "create 12"},
  };
  ASSERT_NO_FATAL_FAILURE(SignIn());
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Reset comes before the scenarios, so the log holds the requests of this case alone. The
    // sign-in above the loop serves both cases.
    Sim().Reset();
    Sim().Scenario("adzones-frozen");
    Sites(c.sites);

    EXPECT_FALSE(client_.AdZones.Load());

    EXPECT_FALSE(client_.AdZones.Loaded);
    // In the second case the list does name a site, yet a load that gives up must not leave it
    // behind as a partial result.
    EXPECT_TRUE(client_.AdZones.Zones.empty());
    // Five reads of the list; nothing is created after the last one.
    std::vector<std::string> expected;
    // For the second case this gives "list", "create 12" four times over and then a final "list":
    // nine requests.
    for (int i = 0; i < 4; ++i) expected.insert(expected.end(), {"list", c.creation});
    expected.push_back("list");
    EXPECT_EQ(SiteCalls(), expected);
  }
}

TEST_F(AdZonesTest, SignedOutOrNoListGivesNothing) {
  TAdZone kept{7, "kept", {}};
  // An entry placed by hand makes it visible that a load refused for want of a sign-in leaves
  // Zones as it was.
  client_.AdZones.Zones = {kept};
  EXPECT_FALSE(client_.AdZones.Load()) << "not signed in";
  EXPECT_EQ(client_.AdZones.Zones.size(), 1u) << "nothing else changes";
  EXPECT_TRUE(SiteCalls().empty());

  ASSERT_NO_FATAL_FAILURE(SignIn());
  Sim().Scenario("adzones-no-list");
  EXPECT_EQ(client_.AdZones.Count(), 0);
  // The record is filled beforehand to show that GetZone clears it even when no list could be
  // loaded. This call is also the second "list" request; Count made the first.
  TAdZone zone{9, "x", {{1, "y"}}};
  client_.AdZones.GetZone(0, zone);
  EXPECT_EQ(zone.id, 0);
  EXPECT_TRUE(zone.locs.empty());
  EXPECT_FALSE(client_.AdZones.Loaded);
  EXPECT_EQ(SiteCalls(), (std::vector<std::string>{"list", "list"}))
      << "each call loads again while nothing is loaded";
  EXPECT_TRUE(crashes_.reports.empty());
}

}  // namespace
}  // namespace ravonde::testing
