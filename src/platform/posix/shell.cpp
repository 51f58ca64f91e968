#include "platform/shell.h"

#include "platform/posix/spawn.h"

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
  // The target is one argument of its own: nothing can take it for an option of the shell.
  static bool Open(const std::string& target) { return posix::SpawnDetached({"xdg-open", target}); }
};

}  // namespace

Shell& NativeShell() {
  static XdgShell shell;
  return shell;
}

}  // namespace ravonde
