/*
 * Runs a child process under resource limits, optionally without sockets, and lets the parent read
 * its standard output through a pipe. Start prepares everything, forks, and keeps the pid and the
 * read end; the child confines itself in ExecConfined before it becomes the program. Read waits
 * for output with a timeout, and Wait or Kill closes the pipe and reaps the child. After either,
 * the object can start another one.
 */
#include "platform/confined_process.h"

#include <fcntl.h>
#include <linux/audit.h>
#include <linux/filter.h>
#include <linux/seccomp.h>
#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstddef>

namespace ravonde {
namespace {

#if defined(__x86_64__)
constexpr uint32_t kNativeArch = AUDIT_ARCH_X86_64;
#elif defined(__aarch64__)
constexpr uint32_t kNativeArch = AUDIT_ARCH_AARCH64;
#else
// Zero marks an architecture the filter does not know; Start then refuses a child that must have
// no network.
constexpr uint32_t kNativeArch = 0;
#endif

// socket() fails with EACCES; a call made through another architecture's numbers (where
// socket has another number) kills the child.
constexpr sock_filter kNoSocketFilter[] = {
    BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, arch)),
    BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, kNativeArch, 1, 0),
    BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_KILL_PROCESS),
    BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, nr)),
    // The x32 numbers share the native architecture's tag.
    BPF_JUMP(BPF_JMP | BPF_JGE | BPF_K, 0x40000000u, 0, 1),
    BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_KILL_PROCESS),
    BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, SYS_socket, 0, 1),
    BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ERRNO | EACCES),
    BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW),
};

// A limit that cannot be set ends the child, so the program does not run without it. Code 126
// stands for failed setup, 127 for a failed exec.
void SetLimit(int resource, rlim_t soft, rlim_t hard) {
  rlimit limit{soft, hard};
  if (setrlimit(resource, &limit) != 0) _exit(126);
}

// Runs in the child between fork and exec: async-signal-safe calls only.
[[noreturn]] void ExecConfined(char* const* argv, const ChildLimits& limits, int output, int empty,
                               const sock_fprog* filter) {
  prctl(PR_SET_PDEATHSIG, SIGKILL);
  // dup2 leaves close-on-exec off on the copies, so these three survive execv.
  if (dup2(empty, 0) < 0 || dup2(output, 1) < 0 || dup2(empty, 2) < 0) _exit(126);
  if (close_range(3, ~0u, 0) != 0) _exit(126);
  if (limits.memoryBytes > 0) SetLimit(RLIMIT_AS, limits.memoryBytes, limits.memoryBytes);
  // The soft limit sends SIGXCPU, the hard one a second later SIGKILL.
  if (limits.cpuSeconds > 0) SetLimit(RLIMIT_CPU, limits.cpuSeconds, limits.cpuSeconds + 1);
  if (limits.openFiles > 0) SetLimit(RLIMIT_NOFILE, limits.openFiles, limits.openFiles);
  // With a file size of 0 the child cannot write data to regular files; its output is a pipe,
  // which this limit does not touch.
  SetLimit(RLIMIT_FSIZE, 0, 0);
  SetLimit(RLIMIT_CORE, 0, 0);
  // Without privileges, the kernel accepts a filter only after PR_SET_NO_NEW_PRIVS.
  if (filter != nullptr && (prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) != 0 ||
                            prctl(PR_SET_SECCOMP, SECCOMP_MODE_FILTER, filter) != 0)) {
    _exit(126);
  }
  execv(argv[0], argv);
  _exit(127);
}

ChildExit ExitOf(int status) {
  ChildExit result;
  if (WIFEXITED(status)) {
    result.exited = true;
    result.code = WEXITSTATUS(status);
  } else if (WIFSIGNALED(status)) {
    result.signal = WTERMSIG(status);
  }
  return result;
}

}  // namespace

ConfinedProcess::~ConfinedProcess() {
  if (pid_ > 0) Kill();
  if (output_ >= 0) close(output_);
}

bool ConfinedProcess::Start(const std::vector<std::string>& words, const ChildLimits& limits) {
  if (pid_ > 0 || words.empty() || words.front().empty()) return false;
  if (limits.noNetwork && kNativeArch == 0) return false;
  // The argument array is built before fork, since allocating memory in the child is not
  // async-signal-safe.
  std::vector<std::string> copy = words;
  std::vector<char*> argv;
  for (std::string& word : copy) argv.push_back(word.data());
  argv.push_back(nullptr);
  sock_fprog program{static_cast<unsigned short>(sizeof kNoSocketFilter / sizeof(sock_filter)),
                     const_cast<sock_filter*>(kNoSocketFilter)};

  int pipeEnds[2];
  // Close-on-exec keeps the write end out of programs that other threads start meanwhile; one
  // holding it would delay the end of output.
  if (pipe2(pipeEnds, O_CLOEXEC) != 0) return false;
  int empty = open("/dev/null", O_RDWR | O_CLOEXEC);
  if (empty < 0) {
    close(pipeEnds[0]);
    close(pipeEnds[1]);
    return false;
  }
  pid_t pid = fork();
  if (pid == 0) {
    ExecConfined(argv.data(), limits, pipeEnds[1], empty, limits.noNetwork ? &program : nullptr);
  }
  // The parent must drop its write end too, or Read would not see the end when the child exits.
  close(pipeEnds[1]);
  close(empty);
  if (pid < 0) {
    close(pipeEnds[0]);
    return false;
  }
  pid_ = pid;
  output_ = pipeEnds[0];
  return true;
}

// Returns the number of bytes read, 0 at the end of output, -1 on failure and -2 when timeoutMs
// passes without any. An interrupted poll starts again with the full timeout.
std::ptrdiff_t ConfinedProcess::Read(char* buffer, std::size_t size, int timeoutMs) {
  if (output_ < 0) return -1;
  for (;;) {
    pollfd ready{output_, POLLIN, 0};
    int n = poll(&ready, 1, timeoutMs);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return -1;
    if (n == 0) return -2;
    ssize_t got = read(output_, buffer, size);
    if (got < 0 && errno == EINTR) continue;
    return got;
  }
}

ChildExit ConfinedProcess::Wait() {
  // Closing first keeps a child blocked on a full pipe from hanging the wait: its write fails
  // instead.
  if (output_ >= 0) close(output_);
  output_ = -1;
  if (pid_ <= 0) return {};
  int status = 0;
  pid_t pid = pid_;
  // Cleared before the wait, so a later Kill cannot signal a pid the system has given to another
  // process.
  pid_ = -1;
  while (waitpid(pid, &status, 0) < 0) {
    if (errno != EINTR) return {};
  }
  return ExitOf(status);
}

ChildExit ConfinedProcess::Kill() {
  if (pid_ > 0) kill(pid_, SIGKILL);
  return Wait();
}

}  // namespace ravonde
