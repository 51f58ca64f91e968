// ravonde-service against clients that would hold it: its state stays owner-only whatever the
// umask, and a crowd of stalled uploads neither blocks a normal client nor stays forever.
#include <arpa/inet.h>
#include <httplib.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <string>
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

}  // namespace
}  // namespace ravonde::testing
