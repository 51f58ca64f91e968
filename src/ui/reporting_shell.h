#pragma once

#include <string>

#include "base/message_box.h"
#include "platform/shell.h"

namespace ravonde {

// The desktop program's shell: what the system's shell could not open is said in a message box
// (the desktop's opener may be missing), instead of a button that seems to do nothing.
class ReportingShell : public Shell {
 public:
  ReportingShell(Shell& shell, MessageBoxPresenter& boxes) : shell_(shell), boxes_(boxes) {}

  bool OpenWebAddress(const std::string& url) override;
  bool OpenFolder(const std::string& folder) override;

 private:
  Shell& shell_;
  MessageBoxPresenter& boxes_;
};

// The system's shell, reporting through the program's message boxes.
Shell& DesktopShell();

}  // namespace ravonde
