#include "support/service_process.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <sstream>
#include <stdexcept>
#include <thread>

#include "support/tied_spawn.h"

namespace ravonde::testing {
namespace {

// Starts the binary with RAVONDE_SETTINGS set and its standard output on a pipe.
pid_t Spawn(const std::vector<std::string>& arguments, const std::string& settingsFile,
            int& output) {
  // Close-on-exec, so that no other child holds the output open after the service ended.
  int pipeFds[2];
  if (pipe2(pipeFds, O_CLOEXEC) != 0) throw std::runtime_error("pipe failed");
  std::vector<std::string> environment;
  for (std::string& e : CurrentEnvironment()) {
    if (!e.starts_with("RAVONDE_SETTINGS=")) environment.push_back(std::move(e));
  }
  environment.push_back("RAVONDE_SETTINGS=" + settingsFile);
  const std::string binary = ServiceBinary();
  std::vector<std::string> argv = {binary};
  argv.insert(argv.end(), arguments.begin(), arguments.end());
  pid_t pid = -1;
  try {
    pid = SpawnTied(binary, argv, environment, pipeFds[1]);
  } catch (...) {
    close(pipeFds[0]);
    close(pipeFds[1]);
    throw;
  }
  close(pipeFds[1]);
  output = pipeFds[0];
  return pid;
}

// Reads until the end of the output or the deadline.
std::string ReadUntil(int fd, std::chrono::steady_clock::time_point deadline, bool stopAtLineEnd) {
  std::string text;
  for (;;) {
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
        deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0) break;
    pollfd p{fd, POLLIN, 0};
    if (poll(&p, 1, static_cast<int>(left.count())) <= 0) break;
    char buffer[4096];
    ssize_t n = read(fd, buffer, sizeof buffer);
    if (n <= 0) break;
    text.append(buffer, static_cast<size_t>(n));
    if (stopAtLineEnd && text.find('\n') != std::string::npos) break;
  }
  return text;
}

}  // namespace

std::string ServiceBinary() {
  const char* dir = std::getenv("RAVONDE_BINARY_DIR");
  if (dir == nullptr) throw std::runtime_error("RAVONDE_BINARY_DIR is not set");
  return std::string(dir) + "/tools/service/ravonde-service";
}

ServiceProcess::ServiceProcess(const std::vector<std::string>& extraArguments)
    : key_(RandomServiceKey()) {
  settingsFile_ = (dir_.path() / "service.ini").string();
  // No short-link domain of its own: the service then serves its links under its own address.
  WriteFileBytes(settingsFile_, "[settings]\r\nserviceKey=" + key_ +
                                    "\r\nprogramVersion=" + kVersion + "\r\nshortLinkDomain=\r\n");
  std::vector<std::string> arguments = {"--state", (dir_.path() / "state").string(), "--port", "0"};
  arguments.insert(arguments.end(), extraArguments.begin(), extraArguments.end());
  pid_ = Spawn(arguments, settingsFile_, output_);
  std::string text =
      ReadUntil(output_, std::chrono::steady_clock::now() + std::chrono::seconds(30), true);
  std::string line = text.substr(0, text.find('\n'));
  size_t colon = line.rfind(':');
  if (!line.starts_with("listening on 127.0.0.1:") || colon == std::string::npos) {
    Stop();
    throw std::runtime_error("ravonde-service did not start: '" + line + "'");
  }
  port_ = std::atoi(line.c_str() + colon + 1);
}

ServiceProcess::~ServiceProcess() {
  Stop();
}

BuildSettings ServiceProcess::ClientSettings() const {
  BuildSettings s = DefaultBuildSettings();
  s.serviceHost = host();
  s.contentHost = host();
  s.shortLinkDomain = host();
  s.serviceKey = key_;
  s.programVersion = kVersion;
  return s;
}

bool ServiceProcess::Running() {
  if (pid_ <= 0) return false;
  int status = 0;
  return waitpid(pid_, &status, WNOHANG) == 0;
}

int ServiceProcess::Stop() {
  if (pid_ <= 0) return -1;
  kill(pid_, SIGTERM);
  int status = 0;
  pid_t done = 0;
  auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  while ((done = waitpid(pid_, &status, WNOHANG)) == 0 &&
         std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  if (done == 0) {
    kill(pid_, SIGKILL);
    waitpid(pid_, &status, 0);
    status = -1;
  }
  pid_ = -1;
  close(output_);
  output_ = -1;
  return done > 0 && WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

std::string ServiceProcess::Operator(const std::vector<std::string>& arguments) const {
  std::vector<std::string> args = {"--state", (dir_.path() / "state").string()};
  args.insert(args.end(), arguments.begin(), arguments.end());
  int output = -1;
  pid_t pid = Spawn(args, settingsFile_, output);
  std::string text =
      ReadUntil(output, std::chrono::steady_clock::now() + std::chrono::seconds(30), false);
  close(output);
  int status = 0;
  waitpid(pid, &status, 0);
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
    throw std::runtime_error("ravonde-service " + arguments.front() + " failed");
  }
  return text;
}

std::vector<Json> ServiceProcess::OperatorRows(const std::vector<std::string>& arguments) const {
  std::vector<Json> rows;
  std::istringstream lines(Operator(arguments));
  for (std::string line; std::getline(lines, line);) {
    if (std::optional<Json> row = ReadJson(line)) rows.push_back(*row);
  }
  return rows;
}

}  // namespace ravonde::testing
