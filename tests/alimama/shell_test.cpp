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

// A stand-in for the desktop's opener, found first on PATH while it lives, that records its
// arguments one a line after their count.
class StandInOpener {
 public:
  StandInOpener() {
    std::filesystem::path opener = dir_.path() / "xdg-open";
    WriteFileBytes(opener, "#!/bin/sh\nprintf '%s\\n' \"$#\" \"$@\" > \"" + record_.string() +
                               ".tmp\"\nmv \"" + record_.string() + ".tmp\" \"" + record_.string() +
                               "\"\n");
    chmod(opener.c_str(), 0700);
    setenv("PATH", (dir_.path().string() + ":" + oldPath_).c_str(), 1);
  }
  ~StandInOpener() { setenv("PATH", oldPath_.c_str(), 1); }

  // What the opener was given; empty when it did not run within five seconds.
  std::string Arguments() const {
    for (int i = 0; i < 500 && !std::filesystem::exists(record_); ++i) {
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return std::filesystem::exists(record_) ? ReadFileBytes(record_) : "";
  }
  std::filesystem::path Dir() const { return dir_.path(); }

 private:
  TempDir dir_;
  std::filesystem::path record_ = dir_.path() / "args.txt";
  std::string oldPath_ = std::getenv("PATH") ? std::getenv("PATH") : "";
};

// The system's shell hands the address or the folder to the desktop's opener as one argument,
// with no shell in between.
TEST(Shell, TheSystemOpenerGetsTheAddressAsOneArgument) {
  StandInOpener opener;
  std::filesystem::path marker = opener.Dir() / "marker";
  std::string url = "http://127.0.0.1/a?b=1&c=$(touch${IFS}" + marker.string() + ");d=`id`|e";
  ASSERT_TRUE(OpenInBrowser(NativeShell(), url));
  EXPECT_EQ(opener.Arguments(), "1\n" + url + "\n");
  EXPECT_FALSE(std::filesystem::exists(marker));
}

TEST(Shell, TheSystemOpenerGetsAnAbsoluteFolderAsOneArgument) {
  StandInOpener opener;
  EXPECT_FALSE(NativeShell().OpenFolder("QQLink")) << "a relative path could be an option";
  EXPECT_FALSE(NativeShell().OpenFolder(""));
  std::string folder = (opener.Dir() / "程序 $(id)" / "QQLink").string();
  ASSERT_TRUE(NativeShell().OpenFolder(folder));
  EXPECT_EQ(opener.Arguments(), "1\n" + folder + "\n");
}

}  // namespace
}  // namespace ravonde::testing
