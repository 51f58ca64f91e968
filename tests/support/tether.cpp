// tether: runs a server of the Linux build for a Windows test under Wine, which starts Linux
// programs without giving back a process handle or passing pipes. The test listens on loopback
// and the tether connects to it: the connection's end (the test ended, crashed or was killed)
// or a byte from the test stops the server, and the tether answers with the server's exit.
//
//   tether PORT [NAME=VALUE]... -- PROGRAM ARGUMENTS...
//
// The server's standard output is the tether's. What the test reads back is one line,
// "exit N" (N is -1 when the server ended by a signal), then the connection closes.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

constexpr auto kStopBound = std::chrono::seconds(20);

int Connect(int port) {
  int s = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(static_cast<uint16_t>(port));
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (s < 0 || connect(s, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) return -1;
  return s;
}

// SIGTERM, then SIGKILL when it is still there after the bound; the wait status.
int StopChild(pid_t child) {
  kill(child, SIGTERM);
  const auto deadline = std::chrono::steady_clock::now() + kStopBound;
  int status = 0;
  while (waitpid(child, &status, WNOHANG) == 0) {
    if (std::chrono::steady_clock::now() > deadline) {
      kill(child, SIGKILL);
      waitpid(child, &status, 0);
      break;
    }
    usleep(10000);
  }
  return status;
}

}  // namespace

int main(int argc, char** argv) {
  int split = 1;
  while (split < argc && std::strcmp(argv[split], "--") != 0) ++split;
  if (argc < 3 || split + 1 >= argc) {
    std::fprintf(stderr, "usage: tether PORT [NAME=VALUE]... -- PROGRAM ARGUMENTS...\n");
    return 2;
  }
  const int port = std::atoi(argv[1]);
  if (port <= 0 || port > 65535) return 2;
  const int link = Connect(port);
  if (link < 0) return 1;  // the test is gone already
  for (int i = 2; i < split; ++i) putenv(argv[i]);
  signal(SIGPIPE, SIG_IGN);

  const pid_t parent = getpid();
  const pid_t child = fork();
  if (child < 0) return 1;
  if (child == 0) {
    prctl(PR_SET_PDEATHSIG, SIGKILL);
    if (getppid() != parent) _exit(127);
    execv(argv[split + 1], argv + split + 1);
    _exit(127);
  }

  int status = 0;
  for (;;) {
    if (waitpid(child, &status, WNOHANG) == child) break;
    pollfd p{link, POLLIN, 0};
    if (poll(&p, 1, 10) > 0) {
      status = StopChild(child);
      break;
    }
  }
  const int code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  const std::string line = "exit " + std::to_string(code) + "\n";
  (void)!write(link, line.data(), line.size());
  close(link);
  return 0;
}
