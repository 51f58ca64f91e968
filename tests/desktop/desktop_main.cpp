// The window tests share one application object, made the way the program makes it. Each test
// case runs in a process of its own (CTest starts them one by one). The program runs itself again
// under xvfb-run, on a virtual display of its own, so that the tests need no display and never
// draw on the user's.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "base/build_settings.h"
#include "base/codepage.h"
#include "desktop/application.h"
#include "support/temp_dir.h"

namespace {

constexpr const char* kUnderXvfb = "RAVONDE_TESTS_UNDER_XVFB";

int RunUnderXvfb(int argc, char** argv) {
  setenv(kUnderXvfb, "1", 1);
  // The browser engine on a machine without a graphics card, and (as root) without its sandbox.
  setenv("QTWEBENGINE_DISABLE_SANDBOX", "1", 1);
  setenv("QT_QUICK_BACKEND", "software", 1);
  setenv("QTWEBENGINE_CHROMIUM_FLAGS", "--disable-gpu", 1);
  setenv("QT_QPA_PLATFORM", "xcb", 1);
  // Under the address sanitizer: the browser engine frees some objects with a size that differs
  // from the one it allocated, and keeps some allocations until the end; neither is the
  // program's.
  setenv("ASAN_OPTIONS", "new_delete_type_mismatch=0", 0);
  setenv("LSAN_OPTIONS", "suppressions=" DESKTOP_LSAN_SUPPRESSIONS ":print_suppressions=0", 0);
  std::vector<std::string> args = {"xvfb-run", "-a", "-s", "-screen 0 1280x1024x24"};
  for (int i = 0; i < argc; ++i) args.push_back(argv[i]);
  std::vector<char*> pointers;
  for (std::string& arg : args) pointers.push_back(arg.data());
  pointers.push_back(nullptr);
  execvp("xvfb-run", pointers.data());
  std::perror("xvfb-run");
  return 1;
}

}  // namespace

int main(int argc, char** argv) {
  const std::vector<char*> original(argv, argv + argc);
  ::testing::InitGoogleTest(&argc, argv);
  if (GTEST_FLAG_GET(list_tests)) return RUN_ALL_TESTS();
  if (std::getenv(kUnderXvfb) == nullptr) {
    return RunUnderXvfb(static_cast<int>(original.size()), const_cast<char**>(original.data()));
  }

  // One process group for the test and everything it starts (servers, the browser engine's
  // processes), so that a hung test can end them all.
  setpgid(0, 0);

  // The browser engine keeps whatever it stores below HOME: a fresh one shows that nothing is
  // stored there.
  auto home = std::make_unique<ravonde::testing::TempDir>();
  setenv("HOME", home->path().c_str(), 1);
  setenv("XDG_DATA_HOME", (home->path() / "data").c_str(), 1);
  setenv("XDG_CACHE_HOME", (home->path() / "cache").c_str(), 1);

  ravonde::PrepareProcess();
  int result = 0;
  {
    ravonde::RavondeApplication app(argc, argv);
    const ravonde::BuildSettings settings = ravonde::LoadProcessSettings();
    ravonde::SetAnsiCodePage(settings.ansiCodePage);
    ravonde::InstallDesktopServices(app, settings);
    result = RUN_ALL_TESTS();
  }
  return result;
}
