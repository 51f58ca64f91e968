#pragma once

#include <string>
#include <vector>

#include "platform/shell.h"

namespace ravonde {

// Records the addresses handed to it instead of opening them.
class RecordingShell : public Shell {
 public:
  bool OpenWebAddress(const std::string& url) override {
    opened.push_back(url);
    return true;
  }
  std::vector<std::string> opened;
};

}  // namespace ravonde
