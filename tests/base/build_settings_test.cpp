#include "base/build_settings.h"

#include <gtest/gtest.h>

#include "support/temp_dir.h"

namespace ravonde {
namespace {

TEST(BuildSettings, OverridesComeFromTheSettingsSection) {
  testing::TempDir dir;
  auto path = dir.path() / "settings.ini";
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
  EXPECT_EQ(loaded.ansiCodePage, defaults.ansiCodePage);
  EXPECT_EQ(loaded.shortLinkDomain, defaults.shortLinkDomain);
  EXPECT_EQ(defaults.programFolder, "");
}

TEST(BuildSettings, MissingFileGivesTheDefaults) {
  testing::TempDir dir;
  BuildSettings loaded = LoadBuildSettings((dir.path() / "missing.ini").string());
  BuildSettings defaults = DefaultBuildSettings();
  EXPECT_EQ(loaded.serviceHost, defaults.serviceHost);
  EXPECT_EQ(loaded.publisherHost, defaults.publisherHost);
  EXPECT_EQ(loaded.programFolder, "");
}

}  // namespace
}  // namespace ravonde
