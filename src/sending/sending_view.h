#pragma once

#include <cstddef>
#include <string>

#include "platform/clipboard.h"
#include "platform/input.h"
#include "platform/launcher.h"
#include "platform/top_windows.h"

namespace ravonde {

// Kinds of the progress lines of a send, as the conversion log shows them.
enum SendingLogKind : int {
  kSendingProgress = 1,
  kSendingDone = 2,
  kSendingFailed = 3,
};

// What group sending needs of the program around it: the log, waits during which the windows
// keep painting and answering, and the program's own windows, which step aside while another
// program's window gets the keys.
class SendingView {
 public:
  virtual ~SendingView() = default;
  virtual void Log(const std::string& text, int kind) = 0;
  virtual void Wait(int milliseconds) = 0;
  virtual void MinimiseProgram() = 0;
  virtual void RestoreProgram() = 0;
  virtual void BringMainWindowToTop() = 0;
  // The send ended: its summary line (ANSI text) and the targets sent and failed. A send that
  // failed somewhere must not end unseen in the log.
  virtual void Finished(const std::string& summary, size_t sent, size_t failed) {
    (void)summary;
    (void)sent;
    (void)failed;
  }
};

// The system's hands for sending: synthesised keys and clicks, the other programs' windows,
// starting a shortcut's target, and the clipboard through which everything is pasted.
struct SendingDevices {
  Input& input;
  TopWindows& windows;
  Launcher& launcher;
  Clipboard& clipboard;
};

}  // namespace ravonde
