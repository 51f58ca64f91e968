#pragma once

#include <string>

namespace ravonde::testing {

// Writes a shell link (".lnk") at path whose target is the program target started with the
// command line arguments, as the shell's own IShellLinkW writes it (a QQ group's shortcut
// dragged from QQ's main panel is one such). Paths and arguments in UTF-8; false when the link
// cannot be written.
bool MakeShortcut(const std::string& path, const std::string& target, const std::string& arguments);

}  // namespace ravonde::testing
