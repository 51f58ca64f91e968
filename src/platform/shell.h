#pragma once

#include <string>
#include <string_view>

namespace ravonde {

// Opening a web address in the user's default browser (the shell's "open" verb). Only http and
// https addresses are ever handed to the system: any other scheme could start a local program
// or open a local file.
class Shell {
 public:
  virtual ~Shell() = default;
  // Hands a checked web address to the system; true when the system accepted it.
  virtual bool OpenWebAddress(const std::string& url) = 0;
};

// The system's own shell.
Shell& NativeShell();

// True for an address that starts with "http://" or "https://" (scheme in any letter case) and
// holds no control character or blank.
bool IsWebAddress(std::string_view url);

// Opens url in the default browser through the shell, shown normally. Refuses (false, nothing
// opened) anything that is not a web address.
bool OpenInBrowser(Shell& shell, const std::string& url);

}  // namespace ravonde
