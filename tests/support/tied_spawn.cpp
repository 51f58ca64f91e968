/*
 * Forks and executes a program that the kernel kills when its starter goes, and copies this
 * process's environment into the form the spawn takes. A missing or non-executable program is
 * caught before the fork, where it can still be thrown as an error; a failure in the child shows
 * as exit status 127.
 */
#include "tied_spawn.h"

#include <signal.h>
#include <sys/prctl.h>
#include <unistd.h>

#include <stdexcept>

extern char** environ;

namespace ravonde::testing {

pid_t SpawnTied(const std::string& program, const std::vector<std::string>& arguments,
                const std::vector<std::string>& environment, int stdoutFd) {
  // Everything the child needs is made before the fork: after it only async-signal-safe calls.
  std::vector<std::string> args = arguments, env = environment;
  // These pointers lead into the strings of args and env, so both copies must stay unchanged until
  // execve. The arguments are passed as they are, so the first one must already be the program's
  // name. execve finds the end of each table by its null pointer.
  std::vector<char*> argv, envp;
  for (std::string& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  for (std::string& e : env) envp.push_back(e.data());
  envp.push_back(nullptr);
  const pid_t parent = getpid();

  if (access(program.c_str(), X_OK) != 0) throw std::runtime_error("cannot start " + program);
  const pid_t pid = fork();
  if (pid < 0) throw std::runtime_error("cannot start " + program);
  if (pid == 0) {
    prctl(PR_SET_PDEATHSIG, SIGKILL);
    if (getppid() != parent) _exit(127);  // the parent ended before the tie was made
    if (stdoutFd >= 0 && dup2(stdoutFd, STDOUT_FILENO) < 0) _exit(127);
    execve(program.c_str(), argv.data(), envp.data());
    _exit(127);
  }
  return pid;
}

std::vector<std::string> CurrentEnvironment() {
  std::vector<std::string> environment;
  for (char** e = environ; *e != nullptr; ++e) environment.emplace_back(*e);
  return environment;
}

}  // namespace ravonde::testing
