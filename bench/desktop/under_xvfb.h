// The desktop benchmarks run themselves again on a virtual display of their own, with the
// browser engine set up as the window tests have it.
#pragma once

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace bench_desktop {

constexpr const char* kUnderXvfb = "RAVONDE_BENCH_UNDER_XVFB";

inline bool UnderXvfb() {
  return std::getenv(kUnderXvfb) != nullptr;
}

// Replaces this process by itself under xvfb-run; returns only when that cannot start.
inline int RunUnderXvfb(char** argv) {
  setenv(kUnderXvfb, "1", 1);
  setenv("QTWEBENGINE_DISABLE_SANDBOX", "1", 1);
  setenv("QT_QUICK_BACKEND", "software", 1);
  setenv("QTWEBENGINE_CHROMIUM_FLAGS", "--disable-gpu", 1);
  setenv("QT_QPA_PLATFORM", "xcb", 1);
  std::vector<std::string> args = {"xvfb-run", "-a", "-s", "-screen 0 1280x1024x24", argv[0]};
  std::vector<char*> pointers;
  for (std::string& arg : args) pointers.push_back(arg.data());
  pointers.push_back(nullptr);
  execvp("xvfb-run", pointers.data());
  std::perror("xvfb-run");
  return 1;
}

}  // namespace bench_desktop
