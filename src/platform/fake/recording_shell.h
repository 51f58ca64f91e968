#pragma once

#include <string>
#include <vector>

#include "platform/shell.h"

namespace ravonde {

// Records the addresses and folders handed to it instead of opening them.
class RecordingShell : public Shell {
 public:
  bool OpenWebAddress(const std::string& url) override {
    opened.push_back(url);
    return true;
  }
  bool OpenFolder(const std::string& folder) override {
    openedFolders.push_back(folder);
    return true;
  }
  std::vector<std::string> opened;
  std::vector<std::string> openedFolders;
};

}  // namespace ravonde
