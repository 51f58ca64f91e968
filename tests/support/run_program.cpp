#include "support/run_program.h"

#ifdef _WIN32
#include <windows.h>

#include <chrono>
#include <exception>

#include "base/command_line.h"
#include "base/file_path.h"
#include "support/server_child.h"
#include "support/temp_dir.h"
#else
#include <spawn.h>
#include <sys/wait.h>

extern char** environ;
#endif

namespace ravonde::testing {

#ifdef _WIN32
namespace {

// Starts a program without waiting for it; false when it cannot start.
bool Start(const std::vector<std::string>& arguments, HANDLE& process) {
  // Quoted by the C runtime's rules; the words are UTF-8.
  std::wstring line = FilePath(JoinCommandLine(arguments)).wstring();
  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  PROCESS_INFORMATION started{};
  if (!CreateProcessW(nullptr, line.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup,
                      &started)) {
    return false;
  }
  if (started.hThread != nullptr) CloseHandle(started.hThread);
  process = started.hProcess;
  return true;
}

constexpr auto kRunBound = std::chrono::minutes(10);

// Wine starts a program of the build machine detached, with no handle to wait on: the shell
// runs it and leaves its exit status in a file, which is waited for.
int RunUnderWine(const std::vector<std::string>& arguments) {
  TempDir dir;
  const std::filesystem::path status = dir.path() / "status";
  std::vector<std::string> words = {
      "/bin/sh", "-c", "\"$@\"; echo $? >\"$0.part\" && mv \"$0.part\" \"$0\"", NativePath(status)};
  words.insert(words.end(), arguments.begin(), arguments.end());
  HANDLE process = nullptr;
  if (!Start(words, process)) return -1;
  if (process != nullptr) CloseHandle(process);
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
  if (!arguments.empty() && arguments.front().starts_with('/')) return RunUnderWine(arguments);
  HANDLE process = nullptr;
  if (!Start(arguments, process)) return -1;
  DWORD code = static_cast<DWORD>(-1);
  if (WaitForSingleObject(process,
                          static_cast<DWORD>(std::chrono::milliseconds(kRunBound).count())) !=
      WAIT_OBJECT_0) {
    TerminateProcess(process, 1);
  } else {
    GetExitCodeProcess(process, &code);
  }
  CloseHandle(process);
  return static_cast<int>(code);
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
