#include "platform/shell.h"

#include <atomic>
#include <cctype>

#ifdef _WIN32
#include <shellapi.h>
#include <windows.h>
#else
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <thread>
#endif

namespace ravonde {
namespace {

class SystemShell : public Shell {
 public:
  bool OpenWebAddress(const std::string& url) override {
#ifdef _WIN32
    HINSTANCE result = ShellExecuteA(nullptr, "open", url.c_str(), nullptr, nullptr, SW_SHOWNORMAL);
    return reinterpret_cast<INT_PTR>(result) > 32;
#else
    // The address is one argument of its own: no shell sees it.
    char program[] = "xdg-open";
    std::string argument = url;
    char* argv[] = {program, argument.data(), nullptr};
    pid_t pid = 0;
    if (posix_spawnp(&pid, program, nullptr, nullptr, argv, environ) != 0) return false;
    // The opener may stay until the browser closes; reap it without making the caller wait.
    std::thread([pid] {
      int status = 0;
      waitpid(pid, &status, 0);
    }).detach();
    return true;
#endif
  }
};

SystemShell systemShell;
std::atomic<Shell*> installed{nullptr};

bool StartsWithNoCase(std::string_view text, std::string_view prefix) {
  if (text.size() < prefix.size()) return false;
  for (size_t i = 0; i < prefix.size(); ++i) {
    if (std::tolower(static_cast<unsigned char>(text[i])) != prefix[i]) return false;
  }
  return true;
}

}  // namespace

void SetShell(Shell* shell) {
  installed.store(shell);
}

bool IsWebAddress(std::string_view url) {
  size_t start = StartsWithNoCase(url, "http://") ? 7 : StartsWithNoCase(url, "https://") ? 8 : 0;
  if (start == 0 || url.size() == start) return false;
  for (char c : url) {
    if (static_cast<unsigned char>(c) <= 0x20 || c == 0x7F) return false;
  }
  return true;
}

bool OpenInBrowser(const std::string& url) {
  if (!IsWebAddress(url)) return false;
  Shell* shell = installed.load();
  return (shell != nullptr ? shell : &systemShell)->OpenWebAddress(url);
}

}  // namespace ravonde
