#include "support/run_program.h"

#ifdef _WIN32
#include <windows.h>

#include <chrono>
#include <exception>
#include <stdexcept>

#include "support/server_child.h"
#include "support/temp_dir.h"
#include "support/win32_process.h"
#else
#include <spawn.h>
#include <sys/wait.h>

extern char** environ;
#endif

namespace ravonde::testing {

#ifdef _WIN32
namespace {

constexpr auto kRunBound = std::chrono::minutes(10);

// Wine starts a program of the build machine detached, with no handle to wait on: the shell
// runs it and leaves its exit status in a file, which is waited for.
int RunUnderWine(const std::vector<std::string>& arguments) {
  TempDir dir;
  const std::filesystem::path status = dir.path() / "status";
  std::vector<std::string> words = {
      "/bin/sh", "-c", "\"$@\"; echo $? >\"$0.part\" && mv \"$0.part\" \"$0\"", NativePath(status)};
  words.insert(words.end(), arguments.begin(), arguments.end());
  const Win32Process shell(words);  // a process without a handle
  const auto deadline = std::chrono::steady_clock::now() + kRunBound;
  std::error_code error;
  while (!std::filesystem::exists(status, error)) {
    if (std::chrono::steady_clock::now() > deadline) return -1;
    Sleep(10);
  }
  try {
    return std::stoi(ReadFileBytes(status));
  } catch (const std::exception&) {
    return -1;
  }
}

}  // namespace

int RunProgram(const std::vector<std::string>& arguments) {
  try {
    if (!arguments.empty() && arguments.front().starts_with('/')) return RunUnderWine(arguments);
    // Ended with the object when it outlives the bound: -1.
    Win32Process program(arguments);
    return static_cast<int>(program.Wait(kRunBound));
  } catch (const std::runtime_error&) {
    return -1;  // it cannot start
  }
}
#else
int RunProgram(const std::vector<std::string>& arguments) {
  std::vector<std::string> words = arguments;
  std::vector<char*> argv;
  for (std::string& word : words) argv.push_back(word.data());
  argv.push_back(nullptr);
  pid_t pid;
  if (posix_spawn(&pid, argv[0], nullptr, nullptr, argv.data(), environ) != 0) return -1;
  int status = 0;
  if (waitpid(pid, &status, 0) != pid || !WIFEXITED(status)) return -1;
  return WEXITSTATUS(status);
}
#endif

}  // namespace ravonde::testing
