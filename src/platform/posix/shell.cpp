#include "platform/shell.h"

#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <thread>

namespace ravonde {
namespace {

// The desktop's opener, xdg-open, picks the user's browser and file manager.
class XdgShell : public Shell {
 public:
  bool OpenWebAddress(const std::string& url) override { return Open(url); }

  bool OpenFolder(const std::string& folder) override {
    // Only an absolute path: nothing that the opener could take for an option or an address.
    if (folder.empty() || folder[0] != '/') return false;
    return Open(folder);
  }

 private:
  static bool Open(const std::string& target) {
    // The target is one argument of its own: no shell sees it.
    char program[] = "xdg-open";
    std::string argument = target;
    char* argv[] = {program, argument.data(), nullptr};
    pid_t pid = 0;
    if (posix_spawnp(&pid, program, nullptr, nullptr, argv, environ) != 0) return false;
    // The opener may stay until the browser closes; reap it without making the caller wait.
    std::thread([pid] {
      int status = 0;
      waitpid(pid, &status, 0);
    }).detach();
    return true;
  }
};

}  // namespace

Shell& NativeShell() {
  static XdgShell shell;
  return shell;
}

}  // namespace ravonde
