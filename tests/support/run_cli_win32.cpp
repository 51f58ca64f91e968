#include <filesystem>

#include "base/file_path.h"
#include "platform/executable_path.h"
#include "support/run_cli.h"
#include "support/win32_process.h"

namespace ravonde::testing {

CliResult RunCli(const std::vector<std::string>& args, const std::string& input) {
  // The Windows build puts every program beside the tests.
  const std::filesystem::path bin = FilePath(ExecutablePath()).parent_path();
  std::vector<std::string> line = {PathText(bin / "ravonde-cli.exe")};
  line.insert(line.end(), args.begin(), args.end());
  // Bounded, so that a program that hangs fails its test instead of the run.
  const CapturedRun run = RunCaptured(line, std::chrono::minutes(2), input);
  // Standard error is text, whose line ends Windows writes as "\r\n"; the tests compare lines.
  std::string err;
  for (size_t i = 0; i < run.err.size(); ++i) {
    if (run.err[i] != '\r' || i + 1 == run.err.size() || run.err[i + 1] != '\n') err += run.err[i];
  }
  return {run.out, err, run.status};
}

}  // namespace ravonde::testing
