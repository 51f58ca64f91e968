// Under Wine a Linux program started with CreateProcess comes without a process handle, and a
// pipe cannot be its standard output. The native tether (support/tether.cpp) runs it and holds
// a loopback connection to this process: it stops the program when the connection ends or this
// side writes to it, and answers with the program's exit status.

#include <cstdlib>
#include <stdexcept>

#include "support/loopback_socket.h"
#include "support/server_child.h"
#include "support/win32_process.h"

namespace ravonde::testing {
namespace {

using std::chrono::milliseconds;
constexpr auto kStartBound = std::chrono::seconds(20);
constexpr auto kStopBound = std::chrono::seconds(30);

}  // namespace

struct ServerChild::Handle {
  Socket link = kNoSocket;
  ~Handle() {
    if (link != kNoSocket) CloseSocket(link);
  }
  // Reads the tether's "exit N" until it closes the connection or the deadline; N, or -1.
  int ReadExit(std::chrono::milliseconds timeout, bool& ended) {
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    std::string text;
    for (;;) {
      auto left =
          std::chrono::duration_cast<milliseconds>(deadline - std::chrono::steady_clock::now());
      if (left.count() <= 0 || !Ready(link, false, left)) return -1;
      char buffer[64];
      long n = ReceiveSome(link, buffer, sizeof buffer);
      if (n <= 0) break;
      text.append(buffer, static_cast<size_t>(n));
      if (text.size() > 256) break;
    }
    ended = true;
    return text.starts_with("exit ") ? std::atoi(text.c_str() + 5) : -1;
  }
};

ServerChild::ServerChild(const std::string& program, const std::vector<std::string>& arguments,
                         const std::vector<std::string>& environment,
                         const std::filesystem::path& outputFile)
    : handle_(std::make_unique<Handle>()) {
  int port = 0;
  const Socket listener = LoopbackSocket(port, 1);
  std::vector<std::string> line = {NativeProgram("tests/tether"), std::to_string(port)};
  line.insert(line.end(), environment.begin(), environment.end());
  line.push_back("--");
  line.push_back(program);
  line.insert(line.end(), arguments.begin(), arguments.end());
  try {
    StartWithOutput(line, outputFile);
  } catch (...) {
    CloseSocket(listener);
    throw;
  }
  if (Ready(listener, false, kStartBound)) handle_->link = Accept(listener);
  CloseSocket(listener);
  if (handle_->link == kNoSocket) throw std::runtime_error("cannot start " + program);
}

ServerChild::~ServerChild() {
  Stop();
}

bool ServerChild::Running() {
  if (!ended_ && Ready(handle_->link, false, milliseconds(0))) {
    status_ = handle_->ReadExit(kStopBound, ended_);
  }
  return !ended_;
}

int ServerChild::Wait(std::chrono::milliseconds timeout) {
  if (ended_) return status_;
  status_ = handle_->ReadExit(timeout, ended_);
  if (!ended_) {
    Stop();
    status_ = -1;
  }
  return status_;
}

int ServerChild::Stop() {
  if (ended_) return status_;
  SendSome(handle_->link, "s", 1);
  status_ = handle_->ReadExit(kStopBound, ended_);
  // A tether that does not answer is left to end with the connection.
  ended_ = true;
  return status_;
}

std::string NativeProgram(const std::string& relative) {
  return std::string(RAVONDE_NATIVE_BUILD) + "/" + relative;
}

std::filesystem::path NativeBuildFile(const std::string& relative) {
  using DosName = WCHAR*(CDECL*)(const char*);
  static const auto dosName = reinterpret_cast<DosName>(
      GetProcAddress(GetModuleHandleW(L"kernel32"), "wine_get_dos_file_name"));
  if (dosName == nullptr) throw std::runtime_error("the Linux build needs Wine");
  WCHAR* name = dosName(NativeProgram(relative).c_str());
  if (name == nullptr) throw std::runtime_error("no Windows name for " + relative);
  std::filesystem::path path(name);
  HeapFree(GetProcessHeap(), 0, name);
  return path;
}

std::string NativePath(const std::filesystem::path& path) {
  using UnixName = char*(CDECL*)(LPCWSTR);
  static const auto unixName = reinterpret_cast<UnixName>(
      GetProcAddress(GetModuleHandleW(L"kernel32"), "wine_get_unix_file_name"));
  if (unixName == nullptr) throw std::runtime_error("the Linux servers need Wine");
  char* name = unixName(std::filesystem::absolute(path).c_str());
  if (name == nullptr) throw std::runtime_error("no Unix name for " + path.string());
  std::string text = name;
  HeapFree(GetProcessHeap(), 0, name);
  if (text.size() > 1 && text.back() == '/') text.pop_back();
  return text;
}

bool PrivilegedPorts() {
  return false;
}

}  // namespace ravonde::testing
