#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace ravonde {

// What a shortcut opens: the program or file, and the arguments it passes as one command line
// (ANSI text, each at most 259 characters, as the system's shortcut reader hands them out).
struct ShortcutTarget {
  std::string path;
  std::string arguments;
};

inline constexpr size_t kShortcutTextLimit = 259;

// A Windows shell link (".lnk"). The target comes from the link information, its network path
// first as the shell prefers it, then its local path; without link information from the
// environment-variable block. The arguments come from the string data. No value when the bytes
// are no shell link, or a part is cut short or points outside the file.
std::optional<ShortcutTarget> ParseShellLink(std::string_view bytes);

// A desktop entry (".desktop", the targets of Linux desktops): the Exec key of its
// "[Desktop Entry]" group split by the entry's quoting rules, field codes dropped. The first
// word is the target, the others its arguments joined into one command line
// (JoinCommandLine).
// No value without an Exec key.
std::optional<ShortcutTarget> ParseDesktopEntry(std::string_view text);

// The target and arguments of a shortcut file: a desktop entry when the name ends in ".desktop",
// else a shell link. Both empty when the file cannot be read or parsed.
void ResolveShortcut(const std::string& path, std::string& target, std::string& arguments);

}  // namespace ravonde
