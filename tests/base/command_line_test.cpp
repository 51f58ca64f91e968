// Command lines as programs started by a shortcut receive them.
#include "base/command_line.h"

#include <gtest/gtest.h>

namespace ravonde {
namespace {

TEST(CommandLineTest, SplitUndoesJoin) {
  const std::vector<std::vector<std::string>> cases = {
      {},
      {"plain"},
      {"two words", ""},
      {"quote\"inside", "back\\slash", "trailing\\", "both\\\"", "tab\there"},
      {"推广一群", "C:\\Program Files\\QQ\\"},
  };
  for (const auto& words : cases) {
    std::string line = JoinCommandLine(words);
    EXPECT_EQ(SplitCommandLine(line), words) << line;
  }
  // Lines as Windows programs receive them from others.
  EXPECT_EQ(SplitCommandLine("  /uin:1\t\"a b\"c  \"x\"\"y\" "),
            (std::vector<std::string>{"/uin:1", "a bc", "x\"y"}));
}

}  // namespace
}  // namespace ravonde
