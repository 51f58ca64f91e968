/*
 * Starts a program with a merged environment and its output in a file, then follows it by polling
 * waitpid. Running reaps the child and records its status; Wait and Stop build on it, and the
 * destructor calls Stop. The shared ended_ flag keeps a reaped process from being waited for or
 * signalled again, as its pid may by then belong to another.
 */
#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <stdexcept>
#include <thread>

#include "support/server_child.h"
#include "support/tied_spawn.h"

namespace ravonde::testing {
namespace {

// The exit status of a wait status, -1 for a signal.
int ExitStatus(int status) {
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

}  // namespace

struct ServerChild::Handle {
  pid_t pid = -1;
};

ServerChild::ServerChild(const std::string& program, const std::vector<std::string>& arguments,
                         const std::vector<std::string>& environment,
                         const std::filesystem::path& outputFile)
    : handle_(std::make_unique<Handle>()) {
  std::vector<std::string> env;
  for (std::string& e : CurrentEnvironment()) {
    // The name keeps its "=", so an added "PATH=/x" replaces "PATH=/bin" but leaves "PATHEXT=1"
    // alone.
    const std::string name = e.substr(0, e.find('=') + 1);
    bool replaced = false;
    for (const std::string& added : environment) replaced |= added.starts_with(name);
    if (!replaced) env.push_back(std::move(e));
  }
  env.insert(env.end(), environment.begin(), environment.end());
  std::vector<std::string> argv = {program};
  argv.insert(argv.end(), arguments.begin(), arguments.end());
  const int out = open(outputFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
  if (out < 0) throw std::runtime_error("cannot write " + outputFile.string());
  try {
    // If this throws, the destructor does not run, so Stop never signals the initial pid of -1.
    handle_->pid = SpawnTied(program, argv, env, out);
  } catch (...) {
    close(out);
    throw;
  }
  close(out);
}

ServerChild::~ServerChild() {
  Stop();
}

bool ServerChild::Running() {
  if (ended_) return false;
  int status = 0;
  // With WNOHANG waitpid returns 0 at once while the child still runs.
  if (waitpid(handle_->pid, &status, WNOHANG) != handle_->pid) return true;
  ended_ = true;
  status_ = ExitStatus(status);
  return false;
}

int ServerChild::Wait(std::chrono::milliseconds timeout) {
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  while (Running()) {
    if (std::chrono::steady_clock::now() > deadline) {
      kill(handle_->pid, SIGKILL);
      int status = 0;
      // Reaps the killed child so that no zombie stays behind.
      waitpid(handle_->pid, &status, 0);
      ended_ = true;
      status_ = -1;
      break;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  return status_;
}

// Once the program has ended this only returns the recorded status, so the destructor may follow
// an explicit Stop. Otherwise the program has 20 seconds after SIGTERM before Wait kills it.
int ServerChild::Stop() {
  if (Running()) kill(handle_->pid, SIGTERM);
  return Wait(std::chrono::seconds(20));
}

std::string NativeProgram(const std::string& relative) {
  const char* dir = std::getenv("RAVONDE_BINARY_DIR");
  if (dir == nullptr) throw std::runtime_error("RAVONDE_BINARY_DIR is not set");
  return std::string(dir) + "/" + relative;
}

std::filesystem::path NativeBuildFile(const std::string& relative) {
  return NativeProgram(relative);
}

std::string NativePath(const std::filesystem::path& path) {
  return path.string();
}

bool PrivilegedPorts() {
  return geteuid() == 0;
}

}  // namespace ravonde::testing
