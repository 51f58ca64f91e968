// ravonde-service against clients that would hold it: its state stays owner-only whatever the
// umask, and a crowd of stalled uploads neither blocks a normal client nor stays forever.
#include <arpa/inet.h>
#include <httplib.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "channel_fixture.h"
#include "service/service_commands.h"

namespace ravonde::testing {
namespace {

using ServiceLimits = ChannelFixture;

TEST_F(ServiceLimits, StateFilesAreOwnerOnlyUnderTheDefaultUmask) {
  const mode_t previous = umask(022);
  ServiceProcess service;
  umask(previous);
  settings = service.ClientSettings();
  // A sign-in writes a session token.
  context.service.MemberId = 321;
  ASSERT_TRUE(CallService(context, service_command::kViper, ViperRequest(321, "nick")));

  int files = 0;
  for (const auto& entry : std::filesystem::directory_iterator(service.stateFolder())) {
    if (!entry.is_regular_file()) continue;
    struct stat info {};
    ASSERT_EQ(stat(entry.path().c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0600u) << entry.path();
    ++files;
  }
  EXPECT_GE(files, 2);  // the database and its write-ahead log at least
}

// Connects and sends the head of an upload and a little of its body, then nothing more.
int StalledUpload(int port) {
  int fd = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(static_cast<uint16_t>(port));
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (fd < 0 || connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
    ADD_FAILURE() << "cannot connect";
    if (fd >= 0) close(fd);
    return -1;
  }
  std::string head = std::string("POST /") + ServiceProcess::kVersion +
                     "/viper HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Type: "
                     "application/x-www-form-urlencoded\r\nContent-Length: 4000\r\n\r\nQUJD";
  EXPECT_EQ(send(fd, head.data(), head.size(), MSG_NOSIGNAL), static_cast<ssize_t>(head.size()));
  return fd;
}

// True when the server closes the connection within the wait (what it sends first is dropped).
bool ClosedByServer(int fd, int waitMs) {
  char buffer[4096];
  for (;;) {
    pollfd p{fd, POLLIN, 0};
    if (poll(&p, 1, waitMs) <= 0) return false;
    ssize_t n = recv(fd, buffer, sizeof buffer, 0);
    if (n <= 0) return true;
  }
}

TEST_F(ServiceLimits, StalledUploadsDoNotBlockANormalClientAndAreDropped) {
  ServiceProcess service;
  std::vector<int> stalled;
  for (int i = 0; i < 64; ++i) stalled.push_back(StalledUpload(service.port()));

  // With all of them holding on, a normal client is served (its own time-out is well below
  // what the stalled ones could hold the service for without bounds).
  httplib::Client client("127.0.0.1", service.port());
  client.set_connection_timeout(std::chrono::seconds(2));
  client.set_read_timeout(std::chrono::seconds(2));
  httplib::Result welcome =
      client.Get((std::string("/") + ServiceProcess::kVersion + "/welcome").c_str());
  ASSERT_TRUE(welcome) << httplib::to_string(welcome.error());
  EXPECT_EQ(welcome->status, 200);

  // And the service lets none of them hold a worker forever.
  int closed = 0;
  for (int fd : stalled) {
    if (fd >= 0 && ClosedByServer(fd, 30000)) ++closed;
    if (fd >= 0) close(fd);
  }
  EXPECT_EQ(closed, 64);
  EXPECT_TRUE(service.Running());
}

// Connects from a loopback address of the test's choice.
int ConnectFrom(const char* source, int port) {
  int fd = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in from{};
  from.sin_family = AF_INET;
  inet_pton(AF_INET, source, &from.sin_addr);
  sockaddr_in to{};
  to.sin_family = AF_INET;
  to.sin_port = htons(static_cast<uint16_t>(port));
  to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (fd < 0 || bind(fd, reinterpret_cast<sockaddr*>(&from), sizeof from) != 0 ||
      connect(fd, reinterpret_cast<sockaddr*>(&to), sizeof to) != 0) {
    ADD_FAILURE() << "cannot connect from " << source;
    if (fd >= 0) close(fd);
    return -1;
  }
  return fd;
}

// A client that sends its request head a byte at a time is cut well before it is done, and one
// address cannot take every worker: its connections above the bound are refused at once while
// other clients are served.
TEST_F(ServiceLimits, TricklingHeadsAreCutAndOneAddressIsBounded) {
  ServiceProcess service;
  const std::string head =
      std::string("GET /") + ServiceProcess::kVersion +
      "/welcome HTTP/1.1\r\nHost: 127.0.0.1\r\nX-Padding: " + std::string(40, 'p') + "\r\n\r\n";
  int trickle = ConnectFrom("127.0.0.3", service.port());
  ASSERT_GE(trickle, 0);
  const auto start = std::chrono::steady_clock::now();
  bool cut = false;
  for (size_t i = 0; i < head.size() && !cut; ++i) {
    if (send(trickle, head.data() + i, 1, MSG_NOSIGNAL) != 1) break;
    cut = ClosedByServer(trickle, 500);
  }
  const auto took = std::chrono::steady_clock::now() - start;
  close(trickle);
  EXPECT_TRUE(cut) << "the whole head was taken a byte at a time";
  EXPECT_LT(took, std::chrono::seconds(20));

  std::vector<int> held;
  for (int i = 0; i < 96; ++i) held.push_back(ConnectFrom("127.0.0.2", service.port()));
  for (int fd : held) {
    if (fd >= 0) send(fd, "GET /", 5, MSG_NOSIGNAL);
  }
  std::this_thread::sleep_for(std::chrono::milliseconds(500));
  int extra = ConnectFrom("127.0.0.2", service.port());
  ASSERT_GE(extra, 0);
  ASSERT_EQ(send(extra, head.data(), head.size(), MSG_NOSIGNAL), static_cast<ssize_t>(head.size()));
  char reply[64] = {};
  pollfd ready{extra, POLLIN, 0};
  ASSERT_EQ(poll(&ready, 1, 3000), 1);
  ASSERT_GT(recv(extra, reply, sizeof reply - 1, 0), 0);
  EXPECT_EQ(std::string(reply).rfind("HTTP/1.1 503", 0), 0u) << reply;
  close(extra);

  httplib::Client client("127.0.0.1", service.port());
  client.set_read_timeout(std::chrono::seconds(2));
  httplib::Result welcome =
      client.Get((std::string("/") + ServiceProcess::kVersion + "/welcome").c_str());
  ASSERT_TRUE(welcome) << httplib::to_string(welcome.error());
  EXPECT_EQ(welcome->status, 200);
  for (int fd : held) {
    if (fd >= 0) close(fd);
  }
}

}  // namespace
}  // namespace ravonde::testing
