#pragma once

#include <string>
#include <vector>

namespace ravonde::testing {

// What one run of ravonde-cli gave back.
struct CliResult {
  std::string out;  // standard output, as written (UTF-8)
  std::string err;  // standard error
  int status = -1;  // exit status; -1 when the program did not exit normally
};

// Runs the built ravonde-cli with these arguments (after the program's name) and this standard
// input, and waits for it to end.
CliResult RunCli(const std::vector<std::string>& args, const std::string& input = "");

}  // namespace ravonde::testing
