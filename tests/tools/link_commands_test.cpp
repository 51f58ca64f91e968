// find-links and resolve as a user runs them, resolve against the platform simulator.
#include <gtest/gtest.h>

#include <cstdlib>

#include "support/platform_sim.h"
#include "support/run_cli.h"

namespace ravonde::testing {
namespace {

TEST(LinkCommands, FindLinksPrintsOneLinkALine) {
  CliResult found =
      RunCli({"find-links"}, "领券 https://a.cn/x?y=1;再看https://a.cn/x?y=1立即购买\n");
  EXPECT_EQ(found.status, 0) << found.err;
  EXPECT_EQ(found.out, "https://a.cn/x?y=1;\nhttps://a.cn/x?y=1\n");
  EXPECT_EQ(RunCli({"find-links", "extra"}).status, 2);
}

// The input is searched a block of a mebibyte at a time: links across a block's end, and a
// stretch without blanks longer than a block, come out whole and once.
TEST(LinkCommands, FindLinksAcrossTheInputsBlocks) {
  const size_t block = 1 << 20;
  const std::string link = "https://s.click.taobao.com/t?e=abc&id=42";
  struct Case {
    std::string input;
    std::string out;
  } cases[] = {
      // Starting a few bytes before the end of the first block.
      {std::string(block - 10, ' ') + link + " 领券\n", link + "\n"},
      // A multibyte character across the block's end, the link right after it.
      {std::string(block - 1, ' ') + "券" + link, link + "\n"},
      // No blank in the first two blocks.
      {std::string(2 * block + 5, 'x') + " " + link + "券" + link + "\n",
       link + "\n" + link + "\n"},
      {"券" + std::string(block + 3, '/') + link, link + "\n"},
  };
  for (const Case& c : cases) {
    CliResult found = RunCli({"find-links"}, c.input);
    EXPECT_EQ(found.status, 0) << found.err;
    EXPECT_EQ(found.out, c.out);
  }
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
