/*
 * Starts Windows programs and, as the caller needs, keeps the process handle, waits under a bound
 * or lets the program go. The constructors and the run functions go through Start, which can hand
 * file handles to the child as its standard streams. The parent closes its own copies right after
 * the start, since the child holds inherited ones. Captured runs send the streams to files in a
 * temporary folder and read them back when the wait is over.
 */
#include "support/win32_process.h"

#include <filesystem>
#include <stdexcept>

#include "base/command_line.h"
#include "base/file_path.h"
#include "support/temp_dir.h"

namespace ravonde::testing {
namespace {

std::wstring CommandLine(const std::vector<std::string>& arguments) {
  // JoinCommandLine quotes by the C runtime's rules; the bytes are UTF-8 here.
  return FilePath(JoinCommandLine(arguments)).wstring();
}

HANDLE Start(const std::vector<std::string>& arguments, HANDLE out, HANDLE err, DWORD* id = nullptr,
             HANDLE in = nullptr) {
  // CreateProcessW may change the command line in place, so it gets a writable buffer.
  std::wstring line = CommandLine(arguments);
  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  // `out` decides for all three streams: when it is null, no handles are inherited and `err` and
  // `in` are not used.
  if (out != nullptr) {
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdInput = in != nullptr ? in : GetStdHandle(STD_INPUT_HANDLE);
    startup.hStdOutput = out;
    startup.hStdError = err;
  }
  PROCESS_INFORMATION process{};
  if (!CreateProcessW(nullptr, line.data(), nullptr, nullptr, out != nullptr, 0, nullptr, nullptr,
                      &startup, &process)) {
    throw std::runtime_error("cannot start " + arguments.front());
  }
  // The thread handle is not needed. The process handle passes to the caller, who has to close it.
  CloseHandle(process.hThread);
  if (id != nullptr) *id = process.dwProcessId;
  return process.hProcess;
}

HANDLE InheritableFile(const std::filesystem::path& file, bool read = false) {
  // TRUE marks the handle as inheritable, which is needed besides the inherit flag of
  // CreateProcessW. Opening to write empties an existing file; opening to read fails if there is
  // none.
  SECURITY_ATTRIBUTES inherit{sizeof inherit, nullptr, TRUE};
  HANDLE handle =
      CreateFileW(file.c_str(), read ? GENERIC_READ : GENERIC_WRITE, FILE_SHARE_READ, &inherit,
                  read ? OPEN_EXISTING : CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (handle == INVALID_HANDLE_VALUE) throw std::runtime_error("cannot open " + file.string());
  return handle;
}

// Every path returns TRUE, so EnumWindows goes on to the next window and one pass can end several
// processes.
BOOL CALLBACK EndOwner(HWND window, LPARAM windowClass) {
  // A window class name has at most 256 characters, and one more is for the closing null.
  wchar_t name[257] = {};
  GetClassNameW(window, name, 257);
  if (wcscmp(name, reinterpret_cast<const wchar_t*>(windowClass)) != 0) return TRUE;
  DWORD id = 0;
  GetWindowThreadProcessId(window, &id);
  // A window of the same class in the test's own process is passed over, or the test would end
  // itself.
  if (id == GetCurrentProcessId()) return TRUE;
  if (HANDLE process = OpenProcess(PROCESS_TERMINATE | SYNCHRONIZE, FALSE, id)) {
    TerminateProcess(process, 1);
    WaitForSingleObject(process, 5000);
    CloseHandle(process);
  }
  return TRUE;
}

}  // namespace

Win32Process::Win32Process(const std::vector<std::string>& arguments)
    : process_(Start(arguments, nullptr, nullptr)) {}

Win32Process::Win32Process(const std::vector<std::string>& arguments,
                           const std::filesystem::path& output) {
  HANDLE out = InheritableFile(output);
  // The destructor does not run when a constructor throws, so the file handle has to be closed
  // here.
  try {
    process_ = Start(arguments, out, out, &id_);
  } catch (...) {
    CloseHandle(out);
    throw;
  }
  CloseHandle(out);
}

int64_t Win32Process::Wait(std::chrono::milliseconds timeout) {
  if (WaitForSingleObject(process_, static_cast<DWORD>(timeout.count())) != WAIT_OBJECT_0) {
    return -1;
  }
  DWORD code = 1;
  GetExitCodeProcess(process_, &code);
  // The unsigned code is widened to 64 bits, so an exit code of 0xFFFFFFFF comes back as
  // 4294967295 and is not mistaken for the -1 of a program still running.
  return code;
}

Win32Process::~Win32Process() {
  TerminateProcess(process_, 1);
  // TerminateProcess can return before the process is gone, so up to 5 s are given for it to end
  // and release its files.
  WaitForSingleObject(process_, 5000);
  CloseHandle(process_);
}

namespace {

CapturedRun RunWithInput(const std::vector<std::string>& arguments,
                         std::chrono::milliseconds timeout, const std::string* input) {
  TempDir dir;
  const std::filesystem::path outFile = dir.path() / "out", errFile = dir.path() / "err";
  const std::filesystem::path inFile = dir.path() / "in";
  if (input != nullptr) WriteFileBytes(inFile, *input);
  CapturedRun run;
  {
    HANDLE out = InheritableFile(outFile), err = InheritableFile(errFile);
    HANDLE in = input != nullptr ? InheritableFile(inFile, true) : nullptr;
    HANDLE process = nullptr;
    try {
      process = Start(arguments, out, err, nullptr, in);
    } catch (...) {
      CloseHandle(out);
      CloseHandle(err);
      if (in != nullptr) CloseHandle(in);
      throw;
    }
    CloseHandle(out);
    CloseHandle(err);
    if (in != nullptr) CloseHandle(in);
    if (WaitForSingleObject(process, static_cast<DWORD>(timeout.count())) != WAIT_OBJECT_0) {
      // After a timeout run.status keeps its initial -1.
      TerminateProcess(process, 1);
      WaitForSingleObject(process, 5000);
    } else {
      DWORD code = 1;
      GetExitCodeProcess(process, &code);
      run.status = static_cast<int>(code);
    }
    CloseHandle(process);
  }
  // Both files are read after a timeout too, so the caller gets what the program had written up to
  // then.
  run.out = ReadFileBytes(outFile);
  run.err = ReadFileBytes(errFile);
  return run;
}

}  // namespace

CapturedRun RunCaptured(const std::vector<std::string>& arguments,
                        std::chrono::milliseconds timeout) {
  return RunWithInput(arguments, timeout, nullptr);
}

CapturedRun RunCaptured(const std::vector<std::string>& arguments,
                        std::chrono::milliseconds timeout, const std::string& input) {
  return RunWithInput(arguments, timeout, &input);
}

void StartWithOutput(const std::vector<std::string>& arguments,
                     const std::filesystem::path& outputFile) {
  HANDLE out = InheritableFile(outputFile);
  HANDLE process = nullptr;
  try {
    process = Start(arguments, out, out);
  } catch (...) {
    CloseHandle(out);
    throw;
  }
  CloseHandle(out);
  // A start can succeed without yielding a process handle, so null is accepted here.
  if (process != nullptr) CloseHandle(process);
}

void EndWindowsOfClass(const wchar_t* windowClass) {
  // The class name travels to the callback as a pointer in the LPARAM. EnumWindows returns after
  // the last callback, so the caller's string lives long enough.
  EnumWindows(EndOwner, reinterpret_cast<LPARAM>(windowClass));
}

}  // namespace ravonde::testing
