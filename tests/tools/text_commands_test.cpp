/*
 * Runs html-to-text, regex-replace and regex-match with UTF-8 input and checks output and exit
 * status. Many cases use Chinese text, because the program works on ANSI text inside and a pattern
 * must still see whole characters.
 */
#include <gtest/gtest.h>

#include <string>

#include "support/run_cli.h"
#include "support/scoped_env.h"
#include "support/temp_dir.h"

namespace ravonde::testing {
namespace {

TEST(TextCommands, AreListedInHelp) {
  CliResult help = RunCli({"--help"});
  ASSERT_EQ(help.status, 0);
  // The line breaks around the two regex entries pin the whole line, so a changed argument list
  // fails here.
  for (const char* line : {"\n  html-to-text ", "\n  regex-replace PATTERN REPLACEMENT\n",
                           "\n  regex-match PATTERN [GROUP]\n"}) {
    EXPECT_NE(help.out.find(line), std::string::npos) << line;
  }
}

TEST(TextCommands, HtmlToText) {
  // BR becomes CR LF, while the style element and the blanks at the end disappear.
  CliResult r = RunCli({"html-to-text"}, "<P>好物<BR>推荐😀&nbsp;</p>\n<style>p{}</style>");
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out, "好物\r\n推荐😀");
  EXPECT_EQ(RunCli({"html-to-text", "extra"}, "x").status, 2);
}

// The program's ANSI text is in the code page its settings name: GBK has no emoji.
TEST(TextCommands, TextIsHeldInTheSettingsCodePage) {
  TempDir dir;
  WriteFileBytes(dir.path() / "settings.ini", "[settings]\nansiCodePage=GBK\n");
  // Set before RunCli, since the program reads the variable from the environment it is started
  // with.
  ScopedEnv settings("RAVONDE_SETTINGS", (dir.path() / "settings.ini").string().c_str());
  CliResult r = RunCli({"html-to-text"}, "好物推荐😀");
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out, "好物推荐?");
}

TEST(TextCommands, RegexReplace) {
  // The fifth case shows that $0 in a replacement is plain text. In the last one x* matches the
  // empty string before a, before b and at the end, which gives three dashes.
  struct Case {
    const char* pattern;
    const char* replacement;
    const char* input;
    const char* output;
  } cases[] = {
      {"\\d+", "#", "a1b22c", "a#b#c"},
      {"\\d+", "#", "abc", "abc"},
      {"【剩余\\d+张】", "", "爆款【剩余12张】速抢", "爆款速抢"},
      {"￥[a-zA-Z0-9]{8,10}￥", "", "复制￥AbCd1234Ef￥打开", "复制打开"},
      {"券", "$0 优惠券", "领券", "领$0 优惠券"},
      {"x*", "-", "ab", "-a-b-"},
  };
  for (const auto& c : cases) {
    CliResult r = RunCli({"regex-replace", c.pattern, c.replacement}, c.input);
    EXPECT_EQ(r.status, 0) << c.pattern << ": " << r.err;
    EXPECT_EQ(r.out, c.output) << c.pattern;
  }
  // One argument too few, then one too many.
  EXPECT_EQ(RunCli({"regex-replace", "\\d"}, "1").status, 2);
  EXPECT_EQ(RunCli({"regex-replace", "a", "b", "c"}, "1").status, 2);
}

TEST(TextCommands, RegexMatch) {
  const char* link = "领券 https://item.taobao.com/item.htm?id=5566&spm=a1 下单";
  CliResult whole = RunCli({"regex-match", "https?://[\\w./?=&]+"}, link);
  EXPECT_EQ(whole.status, 0) << whole.err;
  EXPECT_EQ(whole.out, "https://item.taobao.com/item.htm?id=5566&spm=a1\n");

  CliResult group = RunCli({"regex-match", "id=(\\d+)", "1"}, link);
  EXPECT_EQ(group.status, 0) << group.err;
  EXPECT_EQ(group.out, "5566\n");

  // The lazy group ends at the first 下, and the blanks around the link stay in the output.
  CliResult chinese = RunCli({"regex-match", "券(.+?)下", "1"}, link);
  EXPECT_EQ(chinese.out, " https://item.taobao.com/item.htm?id=5566&spm=a1 \n");

  CliResult none = RunCli({"regex-match", "seller_id=(\\d+)", "1"}, link);
  // No match is status 1 with nothing on standard output, so a script can tell it from bad usage,
  // which is 2.
  EXPECT_EQ(none.status, 1);
  EXPECT_TRUE(none.out.empty());
  EXPECT_NE(none.err.find("no match"), std::string::npos);

  // The group must be a whole number that is not negative; digits followed by other characters are
  // refused too.
  for (const char* badGroup : {"x", "-1", "1x"}) {
    EXPECT_EQ(RunCli({"regex-match", "id", badGroup}, link).status, 2) << badGroup;
  }
  EXPECT_EQ(RunCli({"regex-match"}, link).status, 2);
}

}  // namespace
}  // namespace ravonde::testing
