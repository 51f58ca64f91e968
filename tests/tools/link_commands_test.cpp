// find-links and resolve as a user runs them, resolve against the platform simulator.
#include <gtest/gtest.h>

#include <cstdlib>

#include "support/run_cli.h"
#include "support/platform_sim.h"

namespace ravonde::testing {
namespace {

TEST(LinkCommands, FindLinksPrintsOneLinkALine) {
  CliResult found =
      RunCli({"find-links"}, "领券 https://a.cn/x?y=1;再看https://a.cn/x?y=1立即购买\n");
  EXPECT_EQ(found.status, 0) << found.err;
  EXPECT_EQ(found.out, "https://a.cn/x?y=1;\nhttps://a.cn/x?y=1\n");
  EXPECT_EQ(RunCli({"find-links", "extra"}).status, 2);
}

TEST(LinkCommands, ResolvePrintsWhatTheLinkLeadsTo) {
  PlatformSim sim;
  setenv("RAVONDE_SETTINGS", sim.SettingsFile().c_str(), 1);
  std::string link = sim.Url("coupon-apply", "https",
                             "/coupon/unify_apply.htm?activityId=5c0a0000000000000000000000000001"
                             "&sellerId=2200000002");
  CliResult resolved = RunCli({"resolve", link});
  unsetenv("RAVONDE_SETTINGS");
  ASSERT_EQ(resolved.status, 0) << resolved.err;
  nlohmann::json result = nlohmann::json::parse(resolved.out);
  EXPECT_EQ(result["id"], -1);
  EXPECT_EQ(result["url"], "5c0a0000000000000000000000000001");
  EXPECT_EQ(result["title"], "5元店铺优惠券");
  EXPECT_EQ(result["couponRemain"], 88);
  EXPECT_EQ(result["sellerId"], 2200000002);
  EXPECT_EQ(result["landingUrl"], link);
}

}  // namespace
}  // namespace ravonde::testing
