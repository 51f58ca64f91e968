#pragma once

#include <string>

namespace ravonde {

// Starting what a shortcut names, with the shortcut's arguments, the way the shell starts it.
// Running the target is the point: it is a file the user put among the program's targets.
class Launcher {
 public:
  virtual ~Launcher() = default;
  // Starts target (ANSI text) with arguments (one ANSI command line, words split by the rules of
  // base/command_line.h); true when the system started it. The caller does not wait for it.
  virtual bool Open(const std::string& target, const std::string& arguments) = 0;
};

// The system's own.
Launcher& NativeLauncher();

}  // namespace ravonde
