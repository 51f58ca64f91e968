#pragma once

#include <string>
#include <string_view>

namespace ravonde {

// Opening a web address in the user's default browser (the shell's "open" verb), and a folder of
// the program in the file manager. Only http and https addresses are ever handed to the system
// as addresses: any other scheme could start a local program or open a local file.
class Shell {
 public:
  virtual ~Shell() = default;
  // Hands a checked web address to the system; true when the system accepted it.
  virtual bool OpenWebAddress(const std::string& url) = 0;
  // Shows an absolute folder path in the file manager, shown normally; true when the system
  // accepted it.
  virtual bool OpenFolder(const std::string& folder) = 0;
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
