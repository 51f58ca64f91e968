// Under Wine a Linux program started with CreateProcess comes without a process handle, and a
// pipe cannot be its standard output. The native tether (support/tether.cpp) runs it and holds
// a loopback connection to this process: it stops the program when the connection ends or this
// side writes to it, and answers with the program's exit status.
#include <winsock2.h>
#include <ws2tcpip.h>

#include <windows.h>

#include <cstdlib>
#include <stdexcept>

#include "support/server_child.h"
#include "support/win32_process.h"

namespace ravonde::testing {
namespace {

constexpr auto kStartBound = std::chrono::seconds(20);
constexpr auto kStopBound = std::chrono::seconds(30);

void StartSockets() {
  static const bool started = [] {
    WSADATA data;
    return WSAStartup(MAKEWORD(2, 2), &data) == 0;
  }();
  if (!started) throw std::runtime_error("WSAStartup failed");
}

bool Readable(SOCKET s, std::chrono::milliseconds timeout) {
  fd_set set;
  FD_ZERO(&set);
  FD_SET(s, &set);
  timeval wait{static_cast<long>(timeout.count() / 1000),
               static_cast<long>(timeout.count() % 1000 * 1000)};
  return select(0, &set, nullptr, nullptr, &wait) > 0;
}

}  // namespace

struct ServerChild::Handle {
  SOCKET link = INVALID_SOCKET;
  ~Handle() {
    if (link != INVALID_SOCKET) closesocket(link);
  }
  // Reads the tether's "exit N" until it closes the connection or the deadline; N, or -1.
  int ReadExit(std::chrono::milliseconds timeout, bool& ended) {
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    std::string text;
    for (;;) {
      auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
          deadline - std::chrono::steady_clock::now());
      if (left.count() <= 0 || !Readable(link, left)) return -1;
      char buffer[64];
      int n = recv(link, buffer, sizeof buffer, 0);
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
  StartSockets();
  SOCKET listener = socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  int length = sizeof address;
  if (listener == INVALID_SOCKET ||
      bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
      listen(listener, 1) != 0 ||
      getsockname(listener, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
    if (listener != INVALID_SOCKET) closesocket(listener);
    throw std::runtime_error("cannot listen for the tether");
  }
  std::vector<std::string> line = {NativeProgram("tests/tether"),
                                   std::to_string(ntohs(address.sin_port))};
  line.insert(line.end(), environment.begin(), environment.end());
  line.push_back("--");
  line.push_back(program);
  line.insert(line.end(), arguments.begin(), arguments.end());
  try {
    StartWithOutput(line, outputFile);
  } catch (...) {
    closesocket(listener);
    throw;
  }
  if (Readable(listener, kStartBound)) handle_->link = accept(listener, nullptr, nullptr);
  closesocket(listener);
  if (handle_->link == INVALID_SOCKET) throw std::runtime_error("cannot start " + program);
}

ServerChild::~ServerChild() {
  Stop();
}

bool ServerChild::Running() {
  if (!ended_ && Readable(handle_->link, std::chrono::milliseconds(0))) {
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
  send(handle_->link, "s", 1, 0);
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
