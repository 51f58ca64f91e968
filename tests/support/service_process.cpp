/*
 * Runs the service binary as a child process and learns its port from the first line it prints.
 * The constructor writes a settings file, starts the child with its output going to a file, and
 * polls that file until a whole line is there. Operator commands start a second, short process
 * with the same settings file and state folder, so they work on the data of this service.
 */
#include "support/service_process.h"

#include <chrono>
#include <sstream>
#include <stdexcept>
#include <thread>

namespace ravonde::testing {
namespace {

constexpr auto kBound = std::chrono::seconds(30);

// The service's binary with RAVONDE_SETTINGS set, its standard output to outputFile.
std::unique_ptr<ServerChild> Start(const std::vector<std::string>& arguments,
                                   const std::filesystem::path& settingsFile,
                                   const std::filesystem::path& outputFile) {
  return std::make_unique<ServerChild>(
      NativeProgram("tools/service/ravonde-service"), arguments,
      std::vector<std::string>{"RAVONDE_SETTINGS=" + NativePath(settingsFile)}, outputFile);
}

// The first line the program wrote, once it is whole; empty when it ended or the bound passed
// before.
std::string FirstLine(ServerChild& child, const std::filesystem::path& outputFile) {
  const auto deadline = std::chrono::steady_clock::now() + kBound;
  for (;;) {
    // The state is sampled before the file is read. If the child writes its line and ends between
    // the two steps, it still counts as running here and the loop reads once more instead of
    // missing the line.
    bool running = child.Running();
    std::string text = std::filesystem::exists(outputFile) ? ReadFileBytes(outputFile) : "";
    size_t end = text.find('\n');
    // The newline is required because a half-written line could end in a cut port number that
    // still parses, such as 401 for 40123.
    if (end != std::string::npos) return text.substr(0, end);
    if (!running || std::chrono::steady_clock::now() > deadline) return {};
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
}

}  // namespace

ServiceProcess::ServiceProcess(const std::vector<std::string>& extraArguments)
    : key_(RandomServiceKey()) {
  settingsFile_ = (dir_.path() / "service.ini").string();
  // No short-link domain of its own: the service then serves its links under its own address.
  WriteFileBytes(settingsFile_, "[settings]\r\nserviceKey=" + key_ +
                                    "\r\nprogramVersion=" + kVersion + "\r\nshortLinkDomain=\r\n");
  // Port 0 leaves the choice of a free port to the other side; the real number is read back from
  // the output below.
  std::vector<std::string> arguments = {"--state", NativePath(stateFolder()), "--port", "0"};
  arguments.insert(arguments.end(), extraArguments.begin(), extraArguments.end());
  const std::filesystem::path output = dir_.path() / "output.txt";
  child_ = Start(arguments, settingsFile_, output);
  std::string line = FirstLine(*child_, output);
  size_t colon = line.rfind(':');
  if (!line.starts_with("listening on 127.0.0.1:") || colon == std::string::npos) {
    // The child is ended before the throw. The line is empty when the child ended early or the
    // bound passed, so the message then quotes nothing.
    Stop();
    throw std::runtime_error("ravonde-service did not start: '" + line + "'");
  }
  port_ = std::atoi(line.c_str() + colon + 1);
}

// Members go in reverse order of declaration, so child_ is destroyed before dir_ removes the
// folder that holds its files.
ServiceProcess::~ServiceProcess() = default;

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
  return child_->Running();
}

int ServiceProcess::Stop() {
  return child_->Stop();
}

std::string ServiceProcess::Operator(const std::vector<std::string>& arguments) const {
  std::vector<std::string> args = {"--state", NativePath(stateFolder())};
  args.insert(args.end(), arguments.begin(), arguments.end());
  // The command's output gets a folder of its own, so it does not overwrite the output.txt of the
  // service.
  TempDir scratch;
  const std::filesystem::path output = scratch.path() / "output.txt";
  if (Start(args, settingsFile_, output)->Wait(kBound) != 0) {
    throw std::runtime_error("ravonde-service " + arguments.front() + " failed");
  }
  return ReadFileBytes(output);
}

std::vector<Json> ServiceProcess::OperatorRows(const std::vector<std::string>& arguments) const {
  std::vector<Json> rows;
  std::istringstream lines(Operator(arguments));
  for (std::string line; std::getline(lines, line);) {
    // Lines that ReadJson yields no value for are left out, so there can be fewer rows than lines.
    if (std::optional<Json> row = ReadJson(line)) rows.push_back(*row);
  }
  return rows;
}

}  // namespace ravonde::testing
