/*
 * Spawns the command-line program with three pipes as its standard handles, feeds its input and
 * collects both outputs in one poll loop, then reaps it. The loop ends when both outputs are
 * closed, and only then is the exit status fetched.
 */
#include "support/run_cli.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <stdexcept>

extern char** environ;

namespace ravonde::testing {
namespace {

std::string CliPath() {
  const char* dir = std::getenv("RAVONDE_BINARY_DIR");
  if (dir == nullptr) throw std::runtime_error("RAVONDE_BINARY_DIR is not set");
  return std::string(dir) + "/tools/cli/ravonde-cli";
}

// Owns both ends of a pipe. Close marks an end with -1, so closing twice does no harm and the
// destructor releases whatever a throw left open. O_CLOEXEC keeps the ends out of the child,
// except for the copies made by dup2.
struct Pipe {
  int fd[2] = {-1, -1};
  Pipe() {
    if (pipe2(fd, O_CLOEXEC) != 0) throw std::runtime_error("pipe failed");
  }
  ~Pipe() {
    Close(0);
    Close(1);
  }
  void Close(int end) {
    if (fd[end] >= 0) close(fd[end]);
    fd[end] = -1;
  }
};

}  // namespace

CliResult RunCli(const std::vector<std::string>& args, const std::string& input) {
  // A program that stops reading its input early must not kill the test with SIGPIPE.
  signal(SIGPIPE, SIG_IGN);

  Pipe in, out, err;
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, in.fd[0], STDIN_FILENO);
  posix_spawn_file_actions_adddup2(&actions, out.fd[1], STDOUT_FILENO);
  posix_spawn_file_actions_adddup2(&actions, err.fd[1], STDERR_FILENO);
  // The child gets the default SIGPIPE back.
  posix_spawnattr_t attributes;
  posix_spawnattr_init(&attributes);
  sigset_t defaults;
  sigemptyset(&defaults);
  sigaddset(&defaults, SIGPIPE);
  posix_spawnattr_setsigdefault(&attributes, &defaults);
  posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGDEF);

  std::string path = CliPath();
  std::vector<char*> argv;
  argv.push_back(path.data());
  std::vector<std::string> copies = args;
  for (std::string& arg : copies) argv.push_back(arg.data());
  argv.push_back(nullptr);

  pid_t pid = 0;
  int spawned = posix_spawn(&pid, path.c_str(), &actions, &attributes, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  posix_spawnattr_destroy(&attributes);
  if (spawned != 0) throw std::runtime_error("cannot start " + path);
  // The child's ends must be closed here: the outputs reach end of file only when no write end is
  // left open, this process's own included.
  in.Close(0);
  out.Close(1);
  err.Close(1);

  // Feed the input and drain both outputs together, so that no pipe fills up and blocks.
  CliResult result;
  size_t written = 0;
  // poll reports room for some bytes, not for the whole input, so a blocking write could stall
  // while the child waits for its output to be drained.
  fcntl(in.fd[1], F_SETFL, O_NONBLOCK);
  if (input.empty()) in.Close(1);
  while (out.fd[0] >= 0 || err.fd[0] >= 0) {
    // A closed end is -1 here; poll skips negative descriptors and sets their revents to 0, so the
    // blocks below pass over them.
    pollfd fds[3] = {{in.fd[1], POLLOUT, 0}, {out.fd[0], POLLIN, 0}, {err.fd[0], POLLIN, 0}};
    if (poll(fds, 3, -1) < 0) {
      if (errno == EINTR) continue;
      break;
    }
    if (fds[0].revents != 0) {
      ssize_t n = write(in.fd[1], input.data() + written, input.size() - written);
      if (n > 0) written += static_cast<size_t>(n);
      bool stopped = n < 0 && errno != EAGAIN && errno != EINTR;  // the program closed its input
      if (stopped || written == input.size()) in.Close(1);
    }
    Pipe* sources[2] = {&out, &err};
    std::string* sinks[2] = {&result.out, &result.err};
    for (int i = 0; i < 2; ++i) {
      // A hang-up without POLLIN also sets revents, and the read then returns 0, which closes this
      // end.
      if (fds[i + 1].revents == 0) continue;
      char buffer[4096];
      ssize_t n = read(sources[i]->fd[0], buffer, sizeof buffer);
      if (n > 0) {
        sinks[i]->append(buffer, static_cast<size_t>(n));
      } else if (n == 0 || errno != EINTR) {
        sources[i]->Close(0);
      }
    }
  }
  in.Close(1);

  int status = 0;
  while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  result.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return result;
}

}  // namespace ravonde::testing
