/*
 * Checks how one member's settings pass between a TUserSettings and the "[user_<id>]" section of
 * an ini file. The cases write the file through SaveUserSettings or as raw bytes, then compare its
 * bytes or a struct loaded from it. Loading must supply a default for what the file lacks, and
 * saving must leave the other sections alone. The last big case kills a process that saves in a
 * loop: a forked child on POSIX, a second run of this program on Windows, both behind
 * KillASaverMidway.
 */
#include "store/user_settings.h"

#include <gtest/gtest.h>

#ifdef _WIN32
#include <windows.h>
#else
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>
#endif

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>

#include "base/build_settings.h"
#include "base/codepage.h"
#include "base/file_path.h"
#include "store/member_session.h"
#include "support/temp_dir.h"
#ifdef _WIN32
#include "platform/executable_path.h"
#include "support/win32_process.h"
#endif

namespace ravonde {
namespace {

// GoogleTest builds a new fixture for each case, so a change to build_ in one case does not reach
// the next.
class UserSettingsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The default of sl_2in1 comes from this domain, so the cases that expect "s.example.cn"
    // depend on it.
    build_.shortLinkDomain = "s.example.cn";
    build_.programFolder = dir_.path().string();  // without the trailing separator
  }

  std::string Ini() const { return (dir_.path() / "rvnd.ini").string(); }
  std::string IniBytes() const { return testing::ReadFileBytes(dir_.path() / "rvnd.ini"); }

  testing::TempDir dir_;
  BuildSettings build_ = DefaultBuildSettings();
};

TEST_F(UserSettingsTest, FreshFileGivesEveryDefault) {
  TUserSettings s = DefaultUserSettings(build_);
  // These three differ from the defaults (-1, 2 and the domain), so a load that merely left
  // missing keys alone would fail below.
  s.AdZone = 5;
  s.QQSpeed = 0;
  s.sl_2in1 = "changed";
  LoadUserSettings(Ini(), 12345, build_, s);

  EXPECT_EQ(s.AdZone, -1);
  EXPECT_EQ(s.Loc, -1);
  EXPECT_TRUE(s.CopyToClipboard);
  EXPECT_FALSE(s.SendToQQ);
  EXPECT_TRUE(s.Campaign);
  EXPECT_TRUE(s.SkipCampaignPro);
  EXPECT_TRUE(s.ClearSource);
  EXPECT_TRUE(s.QQHD);
  EXPECT_FALSE(s.longCoupons);
  EXPECT_FALSE(s.UseSign);
  EXPECT_FALSE(s.UseSignTime);
  EXPECT_FALSE(s.useToken);
  EXPECT_FALSE(s.useCouponToken);
  EXPECT_EQ(s.sl_coupon, "");
  EXPECT_EQ(s.sl_auction, "");
  EXPECT_EQ(s.sl_2in1, "s.example.cn");
  EXPECT_EQ(s.sl_other, "");
  EXPECT_TRUE(s.All2in1);
  EXPECT_EQ(s.wx_InvTime, 3);
  EXPECT_EQ(s.QQSpeed, 2);
  EXPECT_EQ(s.WXSpeed, 2);
  // The field holds ANSI text, so it is converted before it is compared with the UTF-8 literal.
  // Each "\\n" is a backslash and an n, two characters, and the check after this one confirms that
  // no real line break is in it.
  EXPECT_EQ(AnsiToUtf8Text(s.ContentTemplate),
            "[!pic!]\\n[!title!]\\n现在购买仅需【￥[!price!]元】！\\n[!couponbox!]原价【￥[!"
            "realprice!]元】"
            "\\n领[!coupon!]后[!/couponbox!]下单：[!link!]");
  EXPECT_EQ(s.ContentTemplate.find('\n'), std::string::npos);
  EXPECT_FALSE(std::filesystem::exists(dir_.path() / "rvnd.ini"));  // loading creates no file
}

TEST_F(UserSettingsTest, FirstSaveWritesTheSectionInItsOrder) {
  TUserSettings s = DefaultUserSettings(build_);
  s.AdZone = 1001;
  s.Loc = 2002;
  s.SendToQQ = true;
  s.QQHD = false;
  s.sl_coupon = "c.example.cn";
  s.sl_other = Ansi("短.cn");
  s.QQSpeed = 4;
  ASSERT_TRUE(SaveUserSettings(Ini(), 12345, s));

  // The whole file is compared, which pins the key order, the CRLF line ends, 1 and 0 for
  // booleans, and that an empty string still gets its line ("sl_auction=").
  EXPECT_EQ(IniBytes(),
            "[user_12345]\r\n"
            "AdZone=1001\r\n"
            "Loc=2002\r\n"
            "CopyToClipboard=1\r\n"
            "SendToQQ=1\r\n"
            "Campaign=1\r\n"
            "SkipCampaignPro=1\r\n"
            "ClearSource=1\r\n"
            "QQHD=0\r\n"
            "longCoupons=0\r\n"
            "UseSign=0\r\n"
            "UseSignTime=0\r\n"
            "useToken=0\r\n"
            "useCouponToken=0\r\n"
            "sl_coupon=c.example.cn\r\n"
            "sl_auction=\r\n"
            "sl_2in1=s.example.cn\r\n"
            "sl_other=" +
                Ansi("短.cn") +
                "\r\n"
                "All2in1=1\r\n"
                "wx_InvTime=3\r\n"
                "QQSpeed=4\r\n"
                "WXSpeed=2\r\n"
                "EnhancedRecognition=0\r\n");
}

TEST_F(UserSettingsTest, EveryFieldSurvivesSaveAndLoad) {
  TUserSettings s = DefaultUserSettings(build_);
  s.AdZone = 7;
  // The smallest 32-bit int, written as a subtraction because 2147483648 does not fit an int
  // before the minus is applied.
  s.Loc = -2147483647 - 1;
  s.CopyToClipboard = false;
  s.SendToQQ = true;
  s.Campaign = false;
  s.SkipCampaignPro = false;
  s.ClearSource = false;
  s.QQHD = false;
  s.longCoupons = true;
  s.UseSign = true;
  s.UseSignTime = true;
  s.useToken = true;
  s.useCouponToken = true;
  s.sl_coupon = "a.cn";
  s.sl_auction = "b.cn";
  // An empty value that is present must come back empty; the domain is the default for a missing
  // key alone.
  s.sl_2in1 = "";
  s.sl_other = Ansi("域名.cn");
  s.All2in1 = false;
  s.wx_InvTime = 0;
  // The largest value that survives, as speeds keep their low 8 bits when read.
  s.QQSpeed = 255;
  s.WXSpeed = 1;
  s.EnhancedRecognition = true;
  // The template is not written to the file and each load sets it to the default, so the
  // comparison at the end can hold with this value and no other.
  s.ContentTemplate = DefaultContentTemplate();
  ASSERT_TRUE(SaveUserSettings(Ini(), 9, s));

  TUserSettings loaded;
  LoadUserSettings(Ini(), 9, build_, loaded);
  EXPECT_TRUE(loaded == s);
}

TEST_F(UserSettingsTest, ValuesWrittenByOthersAreReadLeniently) {
  // The text departs from what a save writes: bare LF line ends, other letter case in the section
  // and key names, spaces around the equals sign, and values in double or single quotes.
  testing::WriteFileBytes(dir_.path() / "rvnd.ini",
                          "[USER_5]\n"
                          "adzone = abc\n"
                          "LOC=\"44\"\n"
                          "QQSpeed=258\n"
                          "WXSpeed=-1\n"
                          "wx_InvTime=x\n"
                          "SendToQQ=7\n"
                          "ClearSource=0\n"
                          "Campaign=yes\n"
                          "sl_coupon= 'q.cn' \n");
  TUserSettings s = DefaultUserSettings(build_);
  LoadUserSettings(Ini(), 5, build_, s);
  EXPECT_EQ(s.AdZone, -1);  // not a number: the default
  EXPECT_EQ(s.Loc, 44);
  EXPECT_EQ(s.QQSpeed, 2);  // the low 8 bits of 258
  // The low 8 bits of -1 are all set, which gives 255.
  EXPECT_EQ(s.WXSpeed, 255);
  EXPECT_EQ(s.wx_InvTime, 3);
  EXPECT_TRUE(s.SendToQQ);  // any number but 0 is true
  EXPECT_FALSE(s.ClearSource);
  // "yes" is not a number, so the default, true, stands.
  EXPECT_TRUE(s.Campaign);
  EXPECT_EQ(s.sl_coupon, "q.cn");
  EXPECT_EQ(s.sl_2in1, "s.example.cn");  // missing key
}

TEST_F(UserSettingsTest, MembersKeepTheirOwnSections) {
  const std::string first =
      "; other members and programs share this file\r\n"
      "[user_1]\r\n"
      "AdZone = 11\r\n"
      "Custom=kept\r\n"
      "\r\n"
      "[Window]\r\n"
      "Left=10\r\n";
  testing::WriteFileBytes(dir_.path() / "rvnd.ini", first);

  TUserSettings two;
  two.AdZone = 22;
  ASSERT_TRUE(SaveUserSettings(Ini(), 2, two));
  const std::string afterTwo = IniBytes();
  // Member 2 has no section yet, so the save appends one: the old text stays as an unchanged
  // prefix, and the new header starts exactly where it ended.
  ASSERT_EQ(afterTwo.substr(0, first.size()), first);
  EXPECT_EQ(afterTwo.find("[user_2]\r\nAdZone=22\r\n"), first.size());

  TUserSettings one;
  LoadUserSettings(Ini(), 1, build_, one);
  EXPECT_EQ(one.AdZone, 11);
  one.AdZone = 12;
  ASSERT_TRUE(SaveUserSettings(Ini(), 1, one));
  const std::string afterOne = IniBytes();
  // The other member's section is byte for byte what it was, and so is the foreign section.
  EXPECT_EQ(afterOne.substr(afterOne.find("[Window]")), afterTwo.substr(afterTwo.find("[Window]")));
  // A key that the settings do not know stays in the section even though that section was
  // rewritten.
  EXPECT_NE(afterOne.find("Custom=kept\r\n"), std::string::npos);

  TUserSettings reread;
  LoadUserSettings(Ini(), 2, build_, reread);
  EXPECT_EQ(reread.AdZone, 22);
  // The same struct is loaded again, so 22 from member 2 must be replaced by member 1's 12.
  LoadUserSettings(Ini(), 1, build_, reread);
  EXPECT_EQ(reread.AdZone, 12);
}

TEST_F(UserSettingsTest, ContentTemplateIsSetOnEveryLoad) {
  TUserSettings s = DefaultUserSettings(build_);
  ASSERT_TRUE(SaveUserSettings(Ini(), 3, s));
  EXPECT_EQ(IniBytes().find("ContentTemplate"), std::string::npos);

  s.ContentTemplate = "changed in memory";
  LoadUserSettings(Ini(), 3, build_, s);
  EXPECT_EQ(s.ContentTemplate, DefaultContentTemplate());
  // The template is set even when the member has no section to read.
  s.ContentTemplate.clear();
  LoadUserSettings(Ini(), 4, build_, s);  // no such section
  EXPECT_EQ(s.ContentTemplate, DefaultContentTemplate());
}

TEST_F(UserSettingsTest, MemberSessionUsesTheProgramFolder) {
  MemberSession saved;
  EXPECT_FALSE(saved.SaveSettings(build_)) << "settings read for nobody are written for nobody";
  // The session remembers member 77 from this call; SaveSettings takes no id and writes to that
  // member's section.
  saved.LoadSettings(build_, 77);
  saved.Settings.Loc = 321;
  ASSERT_TRUE(saved.SaveSettings(build_));
  // programFolder has no trailing separator, so the one before the file name must be added.
  EXPECT_EQ(UserSettingsFile(build_), dir_.path().string() + "/rvnd.ini");
  EXPECT_NE(IniBytes().find("[user_77]\r\nAdZone=-1\r\nLoc=321\r\n"), std::string::npos);

  MemberSession loaded;
  loaded.LoadSettings(build_, 77);
  EXPECT_EQ(loaded.Settings.Loc, 321);
  EXPECT_EQ(loaded.Settings.ContentTemplate, DefaultContentTemplate());
}

// The settings that a saver writes in turns: member 7's, with Loc 111 or 222.
TUserSettings SaverSettings(const BuildSettings& build, int loc) {
  TUserSettings settings = DefaultUserSettings(build);
  settings.Loc = loc;
  return settings;
}

#ifdef _WIN32
// Carries the ini path to the second process; when it is not set, the saver case skips itself.
constexpr wchar_t kSaverVariable[] = L"RAVONDE_TEST_SAVER_INI";

// Windows has no fork: the saver is this test program again, running the case below, and the
// wait counts from its first save, as a process takes long to start (under Wine most of all).
void KillASaverMidway(const std::string& ini, std::chrono::microseconds after) {
  const std::filesystem::path started = FilePath(ini + ".started");
  // A marker left by an earlier round would end the wait below before this round's saver has saved
  // anything.
  std::filesystem::remove(started);
  // The child gets a copy of the environment when it is created, so the variable is set just
  // before that and removed right after.
  SetEnvironmentVariableW(kSaverVariable, FilePath(ini).c_str());
  testing::Win32Process saver({ExecutablePath(), "--gtest_also_run_disabled_tests",
                               "--gtest_filter=UserSettingsSaver.DISABLED_SavesUntilKilled"});
  SetEnvironmentVariableW(kSaverVariable, nullptr);
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  while (!std::filesystem::exists(started) && std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  ASSERT_TRUE(std::filesystem::exists(started));
  std::this_thread::sleep_for(after);
}  // and ended with TerminateProcess

// The saver of the test above; it does nothing when run on its own.
TEST(UserSettingsSaver, DISABLED_SavesUntilKilled) {
  const wchar_t* ini = _wgetenv(kSaverVariable);
  if (ini == nullptr) GTEST_SKIP();
  BuildSettings build = DefaultBuildSettings();
  build.shortLinkDomain = "s.example.cn";
  const std::string path = PathText(ini);
  SaveUserSettings(path, 7, SaverSettings(build, 222));
  // Written after a completed save, so the parent's delay starts when the saver is already at
  // work.
  testing::WriteFileBytes(FilePath(path + ".started"), "");
  for (;;) {
    SaveUserSettings(path, 7, SaverSettings(build, 111));
    SaveUserSettings(path, 7, SaverSettings(build, 222));
  }
}
#else
void KillASaverMidway(const std::string& ini, std::chrono::microseconds after) {
  BuildSettings build = DefaultBuildSettings();
  build.shortLinkDomain = "s.example.cn";
  pid_t child = fork();
  ASSERT_GE(child, 0);
  // The child never leaves this loop, so it does not run the rest of the test or the fixture's
  // cleanup.
  if (child == 0) {
    for (;;) {
      SaveUserSettings(ini, 7, SaverSettings(build, 222));
      SaveUserSettings(ini, 7, SaverSettings(build, 111));
    }
  }
  std::this_thread::sleep_for(after);
  // SIGKILL cannot be caught, so the child gets no chance to finish a write. The waitpid below
  // returns once it is gone, so nothing is still saving when the caller reads the file.
  kill(child, SIGKILL);
  int status = 0;
  waitpid(child, &status, 0);
}
#endif

// A save killed at any moment (the program ended during its exit) leaves every member's settings
// whole: the old ones or the new ones, never an empty or a half-written file.
TEST_F(UserSettingsTest, SaveKilledMidwayLosesNothing) {
  const TUserSettings old = SaverSettings(build_, 111);
  // Many members make a file whose writing takes long enough to be caught.
  ASSERT_TRUE(SaveUserSettings(Ini(), 1, old));
  // Drops the header and keeps the rest, from its line break on, to be put under 400 different
  // headers.
  const std::string section = IniBytes().substr(std::string("[user_1]").size());
  std::string many;
  for (int32_t member = 1; member <= 400; ++member) {
    many += "[user_" + std::to_string(member) + "]" + section;
  }
  testing::WriteFileBytes(dir_.path() / "rvnd.ini", many);
  const std::string before = IniBytes();

  for (int round = 0; round < 30; ++round) {
    // The delay grows from 500 microseconds in round 0 to 500 + 300 * 29 = 9200 in round 29, so
    // the kills land at different points of a save.
    KillASaverMidway(Ini(), std::chrono::microseconds(500 + 300 * round));

    const std::string after = IniBytes();
    // 111 and 222 have the same number of digits, so the old and the new file are equally long and
    // any other size means a damaged file.
    ASSERT_EQ(after.size(), before.size()) << "round " << round;
    // Member 7 is the one being saved; 1 and 400 are the first and last sections, before and after
    // it.
    for (int32_t member : {1, 7, 400}) {
      // Loc starts at -1 and a missing section also gives -1, so a lost section cannot pass for
      // 111 or 222.
      TUserSettings loaded = DefaultUserSettings(build_);
      LoadUserSettings(Ini(), member, build_, loaded);
      if (member == 7) {
        EXPECT_TRUE(loaded.Loc == 111 || loaded.Loc == 222) << loaded.Loc;
      } else {
        EXPECT_EQ(loaded.Loc, 111) << "member " << member << ", round " << round;
      }
    }
  }
}

TEST_F(UserSettingsTest, UnwritableFileIsReported) {
  TUserSettings s = DefaultUserSettings(build_);
  // The folder "missing" does not exist, so the file cannot be created, and the save must return
  // false.
  EXPECT_FALSE(SaveUserSettings((dir_.path() / "missing" / "rvnd.ini").string(), 1, s));
}

}  // namespace
}  // namespace ravonde
