#pragma once

#include <functional>
#include <string>
#include <vector>

#include "platform/launcher.h"

namespace ravonde {

// Records what it is asked to start instead of starting it; onOpen, when set, plays the started
// program's part and gives the result.
class RecordingLauncher : public Launcher {
 public:
  struct Start {
    std::string target;
    std::string arguments;
  };
  bool Open(const std::string& target, const std::string& arguments) override {
    started.push_back({target, arguments});
    return onOpen ? onOpen(target, arguments) : true;
  }
  std::vector<Start> started;
  std::function<bool(const std::string&, const std::string&)> onOpen;
};

}  // namespace ravonde
