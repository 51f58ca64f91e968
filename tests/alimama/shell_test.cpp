// Opening addresses in the browser: only web addresses ever reach the system.
#include "platform/shell.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <thread>

#include "platform_fixture.h"
#include "support/temp_dir.h"

namespace ravonde::testing {
namespace {

TEST(Shell, OnlyWebAddressesAreOpened) {
  const std::pair<std::string, bool> cases[] = {
      {"http://127.0.0.1/", true},
      {"https://pub.example/myunion.htm?x=1&y=%20", true},
      {"HTTPS://PUB.EXAMPLE/", true},
      {"http://", false},
      {"file:///etc/passwd", false},
      {"javascript:alert(1)", false},
      {"mailto:someone@example.com", false},
      {"ftp://example.com/", false},
      {"--help", false},
      {"-http://example.com/", false},
      {"http://example.com/a b", false},
      {"http://example.com/\nrm", false},
      {"", false},
  };
  RecordingShell shell;
  std::vector<std::string> expected;
  for (const auto& [url, web] : cases) {
    EXPECT_EQ(IsWebAddress(url), web) << url;
    EXPECT_EQ(OpenInBrowser(shell, url), web) << url;
    if (web) expected.push_back(url);
  }
  EXPECT_EQ(shell.opened, expected);
}

// The system's shell hands the address to the desktop's opener as one argument, with no shell in
// between: here a stand-in opener found first on PATH records its arguments.
TEST(Shell, TheSystemOpenerGetsTheAddressAsOneArgument) {
  TempDir dir;
  std::filesystem::path record = dir.path() / "args.txt";
  std::filesystem::path opener = dir.path() / "xdg-open";
  WriteFileBytes(opener, "#!/bin/sh\nprintf '%s\\n' \"$#\" \"$@\" > \"" + record.string() +
                             ".tmp\"\nmv \"" + record.string() + ".tmp\" \"" + record.string() +
                             "\"\n");
  chmod(opener.c_str(), 0700);
  std::string oldPath = std::getenv("PATH") ? std::getenv("PATH") : "";
  setenv("PATH", (dir.path().string() + ":" + oldPath).c_str(), 1);

  std::filesystem::path marker = dir.path() / "marker";
  std::string url = "http://127.0.0.1/a?b=1&c=$(touch${IFS}" + marker.string() + ");d=`id`|e";
  bool opened = OpenInBrowser(NativeShell(), url);
  setenv("PATH", oldPath.c_str(), 1);
  ASSERT_TRUE(opened);

  for (int i = 0; i < 500 && !std::filesystem::exists(record); ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  ASSERT_TRUE(std::filesystem::exists(record));
  EXPECT_EQ(ReadFileBytes(record), "1\n" + url + "\n");
  EXPECT_FALSE(std::filesystem::exists(marker));
}

}  // namespace
}  // namespace ravonde::testing
