#include "test_servers.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <random>
#include <stdexcept>
#include <thread>

#include "app/build_settings.h"
#include "app/ini_file.h"
#include "ui/web_page.h"

namespace ravonde::testing {
namespace {

std::string RandomKey() {
  static const char kLetters[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
  std::random_device seed;
  std::mt19937 random(seed());
  std::uniform_int_distribution<size_t> pick(0, sizeof kLetters - 2);
  std::string key;
  for (int i = 0; i < 16; ++i) key += kLetters[pick(random)];
  return key;
}

std::filesystem::path ServiceProgram() {
  return BinaryDir() / "tools" / "service" / "ravonde-service";
}

// Runs a program to its end with the environment given; its standard output.
std::string RunToEnd(const std::vector<std::string>& args, const std::vector<std::string>& env) {
  int pipeFds[2];
  if (pipe(pipeFds) != 0) throw std::runtime_error("pipe failed");
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, pipeFds[1], STDOUT_FILENO);
  posix_spawn_file_actions_addclose(&actions, pipeFds[0]);
  std::vector<std::string> copy = args;
  std::vector<char*> argv;
  for (std::string& a : copy) argv.push_back(a.data());
  argv.push_back(nullptr);
  std::vector<std::string> envCopy = env;
  std::vector<char*> envp;
  for (std::string& e : envCopy) envp.push_back(e.data());
  envp.push_back(nullptr);
  pid_t pid = -1;
  int spawned = posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), envp.data());
  posix_spawn_file_actions_destroy(&actions);
  close(pipeFds[1]);
  if (spawned != 0) {
    close(pipeFds[0]);
    throw std::runtime_error("cannot start " + args[0]);
  }
  std::string output;
  char buffer[4096];
  ssize_t n;
  while ((n = read(pipeFds[0], buffer, sizeof buffer)) > 0) output.append(buffer, n);
  close(pipeFds[0]);
  int status = 0;
  waitpid(pid, &status, 0);
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
    throw std::runtime_error(args[0] + " failed: " + output);
  }
  return output;
}

}  // namespace

std::filesystem::path BinaryDir() {
  const char* dir = std::getenv("RAVONDE_BINARY_DIR");
  if (dir == nullptr) throw std::runtime_error("RAVONDE_BINARY_DIR is not set");
  return dir;
}

ServiceProcess::ServiceProcess() : key_(RandomKey()) {
  settingsFile_ = (dir_.path() / "service.ini").string();
  WriteFileBytes(settingsFile_, "[settings]\nserviceKey=" + key_ + "\n");
  std::string program = ServiceProgram().string();
  std::string state = (dir_.path() / "state").string();
  std::string output = (dir_.path() / "service.out").string();
  std::vector<std::string> args = {program, "--state", state, "--port", "0"};
  std::vector<char*> argv;
  for (std::string& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);

  std::vector<std::string> env = {"RAVONDE_SETTINGS=" + settingsFile_};
  for (char** e = environ; *e != nullptr; ++e) {
    if (std::string(*e).rfind("RAVONDE_SETTINGS=", 0) != 0) env.push_back(*e);
  }
  std::vector<char*> envp;
  for (std::string& e : env) envp.push_back(e.data());
  envp.push_back(nullptr);

  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, output.c_str(),
                                   O_WRONLY | O_CREAT | O_TRUNC, 0600);
  posix_spawn_file_actions_adddup2(&actions, STDOUT_FILENO, STDERR_FILENO);
  int spawned = posix_spawn(&pid_, program.c_str(), &actions, nullptr, argv.data(), envp.data());
  posix_spawn_file_actions_destroy(&actions);
  if (spawned != 0) throw std::runtime_error("cannot start " + program);

  const std::string listening = "listening on 127.0.0.1:";
  auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  for (;;) {
    std::string text = std::filesystem::exists(output) ? ReadFileBytes(output) : "";
    if (size_t at = text.find(listening); at != std::string::npos) {
      size_t digits = at + listening.size();
      size_t end = text.find_first_not_of("0123456789", digits);
      if (end != std::string::npos && end > digits) {
        host_ = text.substr(at + std::string("listening on ").size(),
                            end - at - std::string("listening on ").size());
        return;
      }
    }
    int status = 0;
    if (waitpid(pid_, &status, WNOHANG) == pid_) {
      pid_ = -1;
      throw std::runtime_error("ravonde-service ended before it listened: " + text);
    }
    if (std::chrono::steady_clock::now() > deadline) {
      throw std::runtime_error("ravonde-service did not listen in time");
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
}

ServiceProcess::~ServiceProcess() {
  if (pid_ > 0) {
    kill(pid_, SIGTERM);
    int status = 0;
    waitpid(pid_, &status, 0);
  }
}

std::string ServiceProcess::Operator(const std::vector<std::string>& args) const {
  std::vector<std::string> full = {ServiceProgram().string(), "--state",
                                   (dir_.path() / "state").string()};
  full.insert(full.end(), args.begin(), args.end());
  return RunToEnd(full, {"RAVONDE_SETTINGS=" + settingsFile_});
}

DesktopEnvironment::DesktopEnvironment(bool withPlatform) {
  if (withPlatform) platform_ = std::make_unique<PlatformSim>();
  programDir_ = dir_.path() / "program";
  std::filesystem::create_directories(programDir_);

  IniFile settings;
  if (platform_) settings = IniFile::Load(platform_->SettingsFile());
  settings.Write("settings", "serviceHost", service_.Host());
  settings.Write("settings", "contentHost", service_.Host());
  settings.Write("settings", "saleHost", service_.Host());
  settings.Write("settings", "shortLinkDomain", service_.Host());
  settings.Write("settings", "serviceKey", service_.Key());
  settings.Write("settings", "programFolder", programDir_.string());
  settingsFile_ = (dir_.path() / "settings.ini").string();
  if (!settings.Save(settingsFile_)) throw std::runtime_error("cannot write the settings");
  setenv("RAVONDE_SETTINGS", settingsFile_.c_str(), 1);
  ReplaceSettings(LoadBuildSettings(settingsFile_));
  TrustConfiguredCa();
}

DesktopEnvironment::~DesktopEnvironment() {
  unsetenv("RAVONDE_SETTINGS");
}

}  // namespace ravonde::testing
