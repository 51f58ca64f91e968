/*
 * Starts a shortcut's target as a detached process, splitting its arguments into words here
 * because no shell does it.
 */
#include "platform/launcher.h"

#include "base/codepage.h"
#include "base/command_line.h"
#include "platform/posix/spawn.h"

namespace ravonde {
namespace {

class SpawnLauncher : public Launcher {
 public:
  bool Open(const std::string& target, const std::string& arguments) override {
    if (target.empty()) return false;
    // The target becomes one word unsplit, so a path with spaces stays whole.
    std::vector<std::string> words{AnsiToUtf8Text(target)};
    for (std::string& word : SplitCommandLine(AnsiToUtf8Text(arguments))) {
      words.push_back(std::move(word));
    }
    return posix::SpawnDetached(std::move(words));
  }
};

}  // namespace

Launcher& NativeLauncher() {
  static SpawnLauncher launcher;
  return launcher;
}

}  // namespace ravonde
