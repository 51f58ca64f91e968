#pragma once

#include <string>
#include <vector>

#include "platform/shell.h"

namespace ravonde::testing {

// Records the addresses handed to the default browser instead of opening them; installed for
// the life of the object.
class RecordingShell : public Shell {
 public:
  RecordingShell() { SetShell(this); }
  ~RecordingShell() override { SetShell(nullptr); }
  bool OpenWebAddress(const std::string& url) override {
    opened.push_back(url);
    return true;
  }
  std::vector<std::string> opened;
};

}  // namespace ravonde::testing
