/*
 * Checks the command line as a whole: the list that --help prints drives a check of each command's
 * own help, so a newly listed command is covered without a change here.
 */
#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "support/run_cli.h"

namespace ravonde::testing {
namespace {

// The subcommand names of --help: the lines indented by exactly two blanks.
std::vector<std::string> ListedCommands() {
  CliResult help = RunCli({"--help"});
  EXPECT_EQ(help.status, 0) << help.err;
  std::vector<std::string> names;
  std::istringstream lines(help.out);
  for (std::string line; std::getline(lines, line);) {
    if (line.size() > 2 && line.compare(0, 2, "  ") == 0 && line[2] != ' ') {
      // The name ends at the next blank: in "  quick [--id ID]" that blank is at 7, which gives 5
      // characters. Without one, npos makes substr take the rest of the line.
      names.push_back(line.substr(2, line.find(' ', 2) - 2));
    }
  }
  return names;
}

TEST(Cli, EveryListedCommandAnswersItsHelp) {
  std::vector<std::string> names = ListedCommands();
  // With an empty list the loop below would pass without checking anything.
  ASSERT_FALSE(names.empty());
  for (const std::string& name : names) {
    CliResult help = RunCli({name, "--help"});
    EXPECT_EQ(help.status, 0) << name;
    EXPECT_EQ(help.out.rfind("Usage: ravonde-cli " + name, 0), 0u) << name << ": " << help.out;
  }
}

TEST(Cli, BadUsageExitsWithTwo) {
  CliResult none = RunCli({});
  EXPECT_EQ(none.status, 2);
  EXPECT_NE(none.err.find("Usage:"), std::string::npos);
  CliResult unknown = RunCli({"no-such-command"});
  EXPECT_EQ(unknown.status, 2);
  EXPECT_NE(unknown.err.find("no-such-command"), std::string::npos);
  EXPECT_TRUE(unknown.out.empty());
}

}  // namespace
}  // namespace ravonde::testing
