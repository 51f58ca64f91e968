// Shared by the coupon feed's benchmarks: the generated 65,535-row export, child processes,
// timing and the platform simulator.
#pragma once

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

extern char** environ;

namespace coupon_bench {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

inline double Milliseconds(const std::function<void()>& work) {
  auto start = Clock::now();
  work();
  return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

inline double BestMilliseconds(int runs, const std::function<void()>& work) {
  double best = 1e300;
  for (int i = 0; i < runs; ++i) best = std::min(best, Milliseconds(work));
  return best;
}

// Runs a program with its standard output and error sent to /dev/null; its exit status, and its
// peak resident memory in kilobytes when asked for.
inline int RunQuietly(std::vector<std::string> args, long* peakKb = nullptr) {
  std::vector<char*> argv;
  for (std::string& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
  pid_t pid = 0;
  int rc = posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  if (rc != 0) return -1;
  int status = 0;
  rusage usage{};
  wait4(pid, &status, 0, &usage);
  if (peakKb != nullptr) *peakKb = usage.ru_maxrss;
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

inline std::string ReadFile(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  std::ostringstream out;
  out << in.rdbuf();
  return out.str();
}

inline fs::path BenchFolder() {
  fs::path dir = fs::temp_directory_path() / "ravonde-bench";
  fs::create_directories(dir);
  return dir;
}

// A generated export, made once and kept between runs; with the edge-case rows or without.
inline fs::path GeneratedExport(int rows, bool edgeCases) {
  fs::path file = BenchFolder() /
                  ("coupon-export-" + std::to_string(rows) + (edgeCases ? "" : "-plain") + ".xls");
  if (fs::exists(file) && fs::file_size(file) > 0) return file;
  std::fprintf(stderr, "generating %s ...\n", file.c_str());
  fs::path partial = file;
  partial += ".part";
  std::vector<std::string> args = {RAVONDE_SOURCE_DIR "/tools/coupon-export/make_coupon_export.py",
                                   partial.string(), "--rows", std::to_string(rows)};
  if (edgeCases) args.push_back("--edge-cases");
  if (RunQuietly(args) != 0) throw std::runtime_error("the export generator failed");
  fs::rename(partial, file);
  return file;
}

// The generated export of 65,535 rows with the edge cases.
inline fs::path LargeExport() {
  return GeneratedExport(65535, true);
}

// A program of this build, by its path below the build folder.
inline fs::path BuiltProgram(const std::string& path) {
  return fs::read_symlink("/proc/self/exe").parent_path().parent_path() / path;
}

// Cold is the first run, warm the median of the runs after it.
struct Timing {
  double cold = 0;
  std::vector<double> warm;
  double Warm() const {
    std::vector<double> sorted = warm;
    std::sort(sorted.begin(), sorted.end());
    return sorted.empty() ? cold : sorted[sorted.size() / 2];
  }
};

// Runs each side once, then `warmRuns` more times, the sides taking turns.
inline std::vector<Timing> Race(const std::vector<std::function<void()>>& sides, int warmRuns) {
  std::vector<Timing> timings(sides.size());
  for (size_t i = 0; i < sides.size(); ++i) timings[i].cold = Milliseconds(sides[i]);
  for (int run = 0; run < warmRuns; ++run) {
    for (size_t i = 0; i < sides.size(); ++i) timings[i].warm.push_back(Milliseconds(sides[i]));
  }
  return timings;
}

// The platform simulator of this build, on loopback, for the length of a benchmark.
class Simulator {
 public:
  Simulator() {
    fs::path program = BuiltProgram("tools/platform-sim/platform-sim");
    dir_ = BenchFolder() / ("sim-" + std::to_string(getpid()));
    fs::create_directories(dir_);
    std::vector<std::string> args = {program.string(), "--dir",        dir_.string(), "--http-port",
                                     "18480",          "--https-port", "18443"};
    std::vector<char*> argv;
    for (std::string& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    if (posix_spawn(&pid_, argv[0], &actions, nullptr, argv.data(), environ) != 0) {
      throw std::runtime_error("cannot start " + program.string());
    }
    posix_spawn_file_actions_destroy(&actions);
    fs::path settings = dir_ / "settings.ini";
    for (int i = 0; i < 2000 && !fs::exists(settings); ++i) {
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    std::istringstream lines(ReadFile(settings));
    for (std::string line; std::getline(lines, line);) {
      if (line.rfind("publisherHost=", 0) == 0) publisher_ = line.substr(14);
      if (line.rfind("control=", 0) == 0) control_ = line.substr(8);
    }
    if (publisher_.empty() || control_.empty()) throw std::runtime_error("no simulator");
  }
  ~Simulator() {
    kill(pid_, SIGTERM);
    int status = 0;
    waitpid(pid_, &status, 0);
    std::error_code ignored;
    fs::remove_all(dir_, ignored);
  }

  std::string ExportUrl() const {
    return "http://" + publisher_ + "/coupon/qq/export.json?adzoneId=1&siteId=2";
  }
  void Control(const std::string& route, const std::string& body) const {
    if (RunQuietly({"curl", "-sf", "-X", "POST", "-H", "Content-Type: application/json", "-d", body,
                    "http://" + control_ + route}) != 0) {
      throw std::runtime_error("the simulator refused " + route);
    }
  }

 private:
  fs::path dir_;
  pid_t pid_ = -1;
  std::string publisher_;
  std::string control_;
};

}  // namespace coupon_bench
