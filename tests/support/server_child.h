#pragma once

#include <chrono>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace ravonde::testing {

// A program of the Linux build (a server, or one of its commands) run for a test and ended with
// it: under Wine too, where the test is a Windows program. A test that crashes leaves none
// behind.
class ServerChild {
 public:
  // program and arguments as NativeProgram and NativePath give them; environment holds
  // "NAME=value" entries added to this process's. Standard output goes to outputFile (a path of
  // this process). Throws std::runtime_error when it cannot start.
  ServerChild(const std::string& program, const std::vector<std::string>& arguments,
              const std::vector<std::string>& environment, const std::filesystem::path& outputFile);
  ~ServerChild();
  ServerChild(const ServerChild&) = delete;
  ServerChild& operator=(const ServerChild&) = delete;

  // True while the program has not ended.
  bool Running();
  // Waits at most timeout for the program to end by itself, then ends it; its exit status, -1
  // when it was ended or died of a signal.
  int Wait(std::chrono::milliseconds timeout);
  // Asks the program to end (SIGTERM), waits, kills it after a bound; its exit status as Wait's.
  int Stop();

 private:
  struct Handle;
  std::unique_ptr<Handle> handle_;
  int status_ = -1;
  bool ended_ = false;
};

// Path of a program of the Linux build, relative to its build folder ("tools/service/...").
std::string NativeProgram(const std::string& relative);

// A file of the Linux build (its service's catalogue) as this process reads it.
std::filesystem::path NativeBuildFile(const std::string& relative);

// A path of this process as the Linux build's programs name it.
std::string NativePath(const std::filesystem::path& path);

// Whether the servers may listen on ports below 1024.
bool PrivilegedPorts();

}  // namespace ravonde::testing
