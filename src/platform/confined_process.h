#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace ravonde {

// What a confined child may use. Zero leaves a limit unset.
struct ChildLimits {
  uint64_t memoryBytes = 0;  // address space
  unsigned cpuSeconds = 0;
  unsigned openFiles = 0;
  // The child cannot create sockets, nor write to files (only to the pipe it was given).
  bool noNetwork = true;
};

// How a child ended.
struct ChildExit {
  bool exited = false;  // ended by itself with `code`; otherwise killed by `signal`
  int code = -1;
  int signal = 0;
  bool Success() const { return exited && code == 0; }
};

// A program run under limits whose standard output comes back through a pipe. Its standard
// input and error are empty; it inherits no other open file. Ending the object ends the child.
class ConfinedProcess {
 public:
  ConfinedProcess() = default;
  ~ConfinedProcess();
  ConfinedProcess(const ConfinedProcess&) = delete;
  ConfinedProcess& operator=(const ConfinedProcess&) = delete;

  // Starts the program named by the first word (a path, not looked up) with the other words as
  // its arguments. False when the system could not start it.
  bool Start(const std::vector<std::string>& words, const ChildLimits& limits);

  // Up to `size` bytes of the child's output: the count, 0 at its end, -1 on an error, -2 when
  // nothing came for `timeoutMs`.
  std::ptrdiff_t Read(char* buffer, std::size_t size, int timeoutMs);

  // Waits for the child to end, after closing the pipe (a child still writing gets SIGPIPE).
  ChildExit Wait();
  // Kills the child and reaps it.
  ChildExit Kill();

 private:
#ifdef _WIN32
  // Handles of the child, of the job that holds it and of the pipe's end that is read.
  void* process_ = nullptr;
  void* job_ = nullptr;
  void* output_ = nullptr;
  // The limits, checked again while the parent waits: the job enforces them, these catch a
  // system that does not.
  uint64_t memoryBytes_ = 0;
  unsigned cpuSeconds_ = 0;
  bool killed_ = false;
  bool OverLimits();
#else
  int pid_ = -1;
  int output_ = -1;
#endif
};

}  // namespace ravonde
