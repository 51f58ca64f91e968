/*
 * Checks how settings are read from ini files, how several files are laid over one another and
 * which files a process reads. The tests write small files into a temporary folder, load them and
 * compare the result with given values or with DefaultBuildSettings, which stands for whatever no
 * file names. The last test also sets the environment variables that choose the files, and its
 * expected lists differ between Windows and other systems.
 */
#include "base/build_settings.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "base/build_defaults.h"
#include "base/file_path.h"
#include "platform/executable_path.h"
#include "support/scoped_env.h"
#include "support/temp_dir.h"

namespace ravonde {
namespace {

// RAVONDE_SETTINGS, which may name a path outside the ANSI code page (null: none).
void SetNamed(const char* utf8) {
#ifdef _WIN32
  // The wide call keeps a name such as C:/设置/x.ini intact, which the narrow one would read in the
  // ANSI code page. An empty value removes the variable on Windows.
  _wputenv_s(L"RAVONDE_SETTINGS", utf8 ? FilePath(utf8).c_str() : L"");
#else
  // An empty text and null differ here: the first leaves the variable set but empty, the second
  // removes it.
  if (utf8) {
    setenv("RAVONDE_SETTINGS", utf8, 1);
  } else {
    unsetenv("RAVONDE_SETTINGS");
  }
#endif
}

TEST(BuildSettings, OverridesComeFromTheSettingsSection) {
  testing::TempDir dir;
  auto path = dir.path() / "settings.ini";
  // Shows several reading rules at once: section and key names match in any case, spaces around
  // the equals sign and quotes around the value are dropped, a key in another section does not
  // count, and an unknown key is ignored.
  testing::WriteFileBytes(path,
                          "[elsewhere]\r\nserviceHost=wrong\r\n"
                          "[Settings]\r\n"
                          "ServiceHost = 127.0.0.1:18790\r\n"
                          "publisherHost=\"127.0.0.2:8080\"\r\n"
                          "programFolder=/opt/ravonde\r\n"
                          "noSuchSetting=1\r\n");
  BuildSettings loaded = LoadBuildSettings(path.string());
  BuildSettings defaults = DefaultBuildSettings();

  EXPECT_EQ(loaded.serviceHost, "127.0.0.1:18790");
  EXPECT_EQ(loaded.publisherHost, "127.0.0.2:8080");
  EXPECT_EQ(loaded.programFolder, "/opt/ravonde");
  // Everything not named keeps the build's default.
  EXPECT_EQ(loaded.portalHost, defaults.portalHost);
  // The number and the domain are compared with the defaults, not with literals, so the test holds
  // for a build with other values.
  EXPECT_EQ(loaded.ansiCodePage, defaults.ansiCodePage);
  EXPECT_EQ(loaded.shortLinkDomain, defaults.shortLinkDomain);
  EXPECT_EQ(defaults.programFolder, "");
}

TEST(BuildSettings, ShareHostsAreAListAndAnOlderSingleHostAddsOne) {
  EXPECT_EQ(DefaultBuildSettings().shareHosts,
            (std::vector<std::string>{"m.tb.cn", "c.tb.cn", "e.tb.cn"}));
  testing::TempDir dir;
  const auto list = dir.path() / "list.ini";
  const auto older = dir.path() / "older.ini";
  // The value is split at commas, spaces are trimmed and empty entries dropped, so this line gives
  // two hosts, the second with its port.
  testing::WriteFileBytes(list, "[settings]\nshareHosts= a.example , ,b.example:8443,\n");
  testing::WriteFileBytes(older, "[settings]\nshareHost=old.example\n");
  EXPECT_EQ(LoadBuildSettings(list.string()).shareHosts,
            (std::vector<std::string>{"a.example", "b.example:8443"}));
  // shareHosts replaces the build's list, then shareHost from the second file is added to the end,
  // which makes three.
  EXPECT_EQ(LoadBuildSettings(std::vector<std::string>{list.string(), older.string()}).shareHosts,
            (std::vector<std::string>{"a.example", "b.example:8443", "old.example"}));
  // The older key alone adds its host to the build's list, once.
  BuildSettings withOld = LoadBuildSettings(older.string());
  // The three hosts of the build and the added one make four.
  EXPECT_EQ(withOld.shareHosts.size(), 4u);
  EXPECT_EQ(withOld.shareHosts.back(), "old.example");
  // m.tb.cn is already in the build's list, so the list must come out unchanged.
  testing::WriteFileBytes(older, "[settings]\nshareHost=m.tb.cn\n");
  EXPECT_EQ(LoadBuildSettings(older.string()).shareHosts, DefaultBuildSettings().shareHosts);
}

TEST(BuildSettings, MissingFileGivesTheDefaults) {
  testing::TempDir dir;
  // A file that does not exist is no error and simply changes nothing.
  BuildSettings loaded = LoadBuildSettings((dir.path() / "missing.ini").string());
  BuildSettings defaults = DefaultBuildSettings();
  EXPECT_EQ(loaded.serviceHost, defaults.serviceHost);
  EXPECT_EQ(loaded.publisherHost, defaults.publisherHost);
  EXPECT_EQ(loaded.programFolder, "");
}

TEST(BuildSettings, LaterFilesOverrideEarlierOnesKeyByKey) {
  testing::TempDir dir;
  const auto system = dir.path() / "system.ini";
  const auto user = dir.path() / "user.ini";
  const auto named = dir.path() / "named.ini";
  testing::WriteFileBytes(system,
                          "[settings]\nserviceHost=system.example:80\nserviceKey=SystemKey0123456\n"
                          "publisherHost=pub.system.example\n");
  testing::WriteFileBytes(user, "[settings]\nserviceHost=user.example:80\n");
  testing::WriteFileBytes(named, "[settings]\nserviceKey=NamedKey01234567\n");
  BuildSettings defaults = DefaultBuildSettings();

  // Each key takes its value from the last file that has it: serviceHost from the user's file, as
  // the named one is silent about it, serviceKey from the named file, and publisherHost from the
  // system's. The missing file in the middle is skipped without stopping the ones after it.
  BuildSettings all = LoadBuildSettings(std::vector<std::string>{
      system.string(), (dir.path() / "missing.ini").string(), user.string(), named.string()});
  EXPECT_EQ(all.serviceHost, "user.example:80");
  EXPECT_EQ(all.serviceKey, "NamedKey01234567");
  EXPECT_EQ(all.publisherHost, "pub.system.example");
  EXPECT_EQ(all.portalHost, defaults.portalHost);

  // A user's file alone does not take the system's key away.
  BuildSettings systemAndUser =
      LoadBuildSettings(std::vector<std::string>{system.string(), user.string()});
  EXPECT_EQ(systemAndUser.serviceKey, "SystemKey0123456");
  EXPECT_EQ(systemAndUser.serviceHost, "user.example:80");
}

TEST(BuildSettings, TheProcessReadsTheSystemTheUserAndTheNamedFile) {
  testing::TempDir dir;
  struct Case {
    const char* what;
    const char* xdgConfigHome;
    const char* home;
    const char* named;
    std::vector<std::string> expected;
  };
#ifdef _WIN32
  // A portable program: the user's file beside the executable, no system-wide file, and the
  // XDG variables mean nothing.
  const std::string beside = PathText(FilePath(ExecutablePath()).parent_path() / "settings.ini");
  const Case cases[] = {
      {"beside the program, then the named one",
       "C:/cfg",
       "C:/users/u",
       "C:/run/x.ini",
       {beside, "C:/run/x.ini"}},
      {"none named", nullptr, "C:/users/u", "", {beside}},
      {"a name outside the code page",
       nullptr,
       nullptr,
       "C:/设置/x.ini",
       {beside, "C:/设置/x.ini"}},
  };
#else
  const std::string system = build_defaults::kSystemSettingsFile;
  ASSERT_FALSE(system.empty());
  // The expected order is system, user, named, so that the named file wins when they are loaded.
  // The user's file comes from XDG_CONFIG_HOME if that is an absolute path, else from .config
  // under HOME, and is left out if neither is set. An empty name counts as none.
  const Case cases[] = {
      {"all three",
       "/cfg",
       "/home/u",
       "/run/x.ini",
       {system, "/cfg/ravonde/settings.ini", "/run/x.ini"}},
      {"XDG_CONFIG_HOME with its separator",
       "/cfg/",
       "/home/u",
       nullptr,
       {system, "/cfg/ravonde/settings.ini"}},
      {"default under HOME",
       nullptr,
       "/home/u",
       "",
       {system, "/home/u/.config/ravonde/settings.ini"}},
      {"a relative XDG_CONFIG_HOME is ignored",
       "cfg",
       "/home/u",
       nullptr,
       {system, "/home/u/.config/ravonde/settings.ini"}},
      {"no home", nullptr, nullptr, "/run/x.ini", {system, "/run/x.ini"}},
  };
#endif
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    testing::ScopedEnv config("XDG_CONFIG_HOME", c.xdgConfigHome);
    testing::ScopedEnv home("HOME", c.home);
    SetNamed(c.named);
    // The rows change the environment within one process, so the list has to be worked out anew at
    // each call and must not be cached.
    EXPECT_EQ(ProcessSettingsFiles(), c.expected);
  }

  // And loads them: the user's file (under XDG_CONFIG_HOME; on Windows, where the user's file
  // is the program's own, a file of the test's takes its place), then the named one.
  std::filesystem::create_directories(dir.path() / "config/ravonde");
  const std::filesystem::path user = dir.path() / "config/ravonde/settings.ini";
  // serviceHost stands in both files and contentHost in this one only, so one load shows both the
  // overriding and the keeping of a value.
  testing::WriteFileBytes(user,
                          "[settings]\nserviceHost=user.example:80\ncontentHost=content.user\n");
  testing::WriteFileBytes(dir.path() / "named.ini", "[settings]\nserviceHost=named.example:80\n");
  testing::ScopedEnv config("XDG_CONFIG_HOME", PathText(dir.path() / "config").c_str());
  SetNamed(PathText(dir.path() / "named.ini").c_str());
  std::vector<std::string> files = ProcessSettingsFiles();
#ifdef _WIN32
  // The named file is the last entry, and inserting just before it keeps it the one that
  // overrides.
  files.insert(files.end() - 1, PathText(user));
#endif
  // The list also begins with a file outside the test's folder, which may exist on the machine.
  // The two values checked below are given by the test's own files, which come later and so decide
  // them.
  BuildSettings loaded = LoadBuildSettings(files);
  EXPECT_EQ(loaded.serviceHost, "named.example:80");
  EXPECT_EQ(loaded.contentHost, "content.user");
  // SetNamed does not restore an earlier value, so without this the variable would outlast the
  // test and still name a file in its temporary folder.
  SetNamed(nullptr);
}

}  // namespace
}  // namespace ravonde
