#pragma once

#include <windows.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <vector>

namespace ravonde::testing {

// A program started without waiting for it (arguments[0] is its path, all UTF-8), ended when
// the object goes. Throws std::runtime_error when it cannot start.
class Win32Process {
 public:
  explicit Win32Process(const std::vector<std::string>& arguments);
  // The same with standard output and error written to the file.
  Win32Process(const std::vector<std::string>& arguments, const std::filesystem::path& output);
  ~Win32Process();
  Win32Process(const Win32Process&) = delete;
  Win32Process& operator=(const Win32Process&) = delete;

  DWORD id() const { return id_; }
  // Waits at most timeout for the program to end; its exit code, or -1 while it runs.
  int64_t Wait(std::chrono::milliseconds timeout);

 private:
  HANDLE process_ = nullptr;
  DWORD id_ = 0;
};

// What one run gave back; status -1 when it had to be ended after the bound.
struct CapturedRun {
  int status = -1;
  std::string out, err;  // as written
};

// Runs a program with its standard output and error going to files, waits at most timeout. Its
// standard input is this process's, or with `input` a file holding those bytes.
CapturedRun RunCaptured(const std::vector<std::string>& arguments,
                        std::chrono::milliseconds timeout);
CapturedRun RunCaptured(const std::vector<std::string>& arguments,
                        std::chrono::milliseconds timeout, const std::string& input);

// Starts a program with its standard output and error going to outputFile, without waiting for
// it or keeping a handle (Wine gives none for a Linux program).
void StartWithOutput(const std::vector<std::string>& arguments,
                     const std::filesystem::path& outputFile);

// Ends the processes that own the top-level windows of this class.
void EndWindowsOfClass(const wchar_t* windowClass);

}  // namespace ravonde::testing
