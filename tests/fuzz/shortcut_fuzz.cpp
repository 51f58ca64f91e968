// Arbitrary bytes as a shortcut file: parsing must not crash or read outside the input, texts
// stay within the shell's buffers, and command lines split the same after joining.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "base/command_line.h"
#include "sending/shortcut.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string_view bytes(reinterpret_cast<const char*>(data), size);
  for (auto target : {ravonde::ParseShellLink(bytes), ravonde::ParseDesktopEntry(bytes)}) {
    if (target && (target->path.size() > ravonde::kShortcutTextLimit ||
                   target->arguments.size() > ravonde::kShortcutTextLimit)) {
      std::abort();
    }
  }
  auto words = ravonde::SplitCommandLine(bytes);
  if (ravonde::SplitCommandLine(ravonde::JoinCommandLine(words)) != words) std::abort();
  return 0;
}
