// No reply body is held beyond its cap: an endless one ends the transfer with a clear error, one
// announced beyond it is refused before it is read.
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <string>

#include "http/http_request.h"
#include "support/oversize_server.h"

namespace ravonde::testing {
namespace {

using std::chrono::milliseconds;
using std::chrono::seconds;

HttpRequest Get(const std::string& url) {
  HttpRequest request;
  request.url = url;
  request.timeouts = {seconds(5), seconds(20), seconds(5)};
  return request;
}

std::string Endless(const std::string&) {
  return "HTTP/1.1 200 OK\r\nContent-Type: application/octet-stream";
}

TEST(BodyCapTest, AnEndlessBodyEndsAtTheCap) {
  OversizeServer server(Endless);
  HttpResult held = Perform(Get(server.Url("/endless")));
  EXPECT_EQ(held.code, HttpError::kTooLarge);
  EXPECT_EQ(held.error, "the reply is larger than 8388608 bytes");
  EXPECT_EQ(held.status, 200);
  EXPECT_EQ(held.body, "");

  // Streamed, the caller is given no more than the cap.
  int64_t given = 0;
  HttpRequest streamed = Get(server.Url("/endless"));
  streamed.maxBody = 1 << 20;
  streamed.onBody = [&given](std::string_view bytes) {
    given += static_cast<int64_t>(bytes.size());
    return true;
  };
  HttpResult reply = Perform(streamed);
  EXPECT_EQ(reply.code, HttpError::kTooLarge);
  EXPECT_EQ(reply.error, "the reply is larger than 1048576 bytes");
  EXPECT_LE(given, 1 << 20);
  EXPECT_GT(given, 0);
}

TEST(BodyCapTest, AnAnnouncedSizeBeyondTheCapIsRefusedBeforeItsBody) {
  for (const char* length : {"9000000000000000000", "1000000000000000", "8388609"}) {
    SCOPED_TRACE(length);
    OversizeServer server([length](const std::string&) {
      return std::string("HTTP/1.1 200 OK\r\nContent-Length: ") + length;
    });
    int64_t given = 0;
    bool headSeen = false;
    HttpRequest request = Get(server.Url("/huge"));
    request.onResponse = [&headSeen](const HttpResult&) { return headSeen = true; };
    request.onBody = [&given](std::string_view bytes) {
      given += static_cast<int64_t>(bytes.size());
      return true;
    };
    HttpResult reply = Perform(request);
    EXPECT_EQ(reply.code, HttpError::kTooLarge);
    EXPECT_EQ(reply.error, "the reply is larger than 8388608 bytes");
    EXPECT_FALSE(headSeen);
    EXPECT_EQ(given, 0);
  }
}

TEST(BodyCapTest, ABodyOfExactlyTheCapIsTaken) {
  OversizeServer server([](const std::string&) { return "HTTP/1.1 200 OK\r\nContent-Length: 5"; });
  // The server sends more than it announced; the client reads only the announced bytes.
  HttpRequest request = Get(server.Url("/five"));
  request.maxBody = 5;
  HttpResult reply = Perform(request);
  ASSERT_TRUE(reply.Completed()) << reply.error;
  EXPECT_EQ(reply.body, "xxxxx");

  request.maxBody = 4;
  EXPECT_EQ(Perform(request).code, HttpError::kTooLarge);
}

// The address space the process holds now, in bytes.
rlim_t AddressSpaceInUse() {
  unsigned long pages = 0;
  FILE* statm = std::fopen("/proc/self/statm", "r");
  if (statm == nullptr) return 0;
  if (std::fscanf(statm, "%lu", &pages) != 1) pages = 0;
  std::fclose(statm);
  return static_cast<rlim_t>(pages) * static_cast<rlim_t>(sysconf(_SC_PAGESIZE));
}

#if defined(__has_feature)
#if __has_feature(address_sanitizer)
#define RAVONDE_ASAN 1
#endif
#endif
#if defined(__SANITIZE_ADDRESS__)
#define RAVONDE_ASAN 1
#endif

// The endless body runs in a child whose address space leaves 96 MiB over what it holds: a body
// kept without a cap would exhaust it, and the child would abort.
TEST(BodyCapTest, AnEndlessBodyFitsABoundedAddressSpace) {
#ifdef RAVONDE_ASAN
  GTEST_SKIP() << "the address sanitizer's shadow memory does not fit a bounded address space";
#endif
  OversizeServer server(Endless);
  const std::string url = server.Url("/endless");
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    const rlim_t bound = AddressSpaceInUse() + (rlim_t{96} << 20);
    const rlimit limit{bound, bound};
    if (setrlimit(RLIMIT_AS, &limit) != 0) _exit(3);
    HttpResult reply = Perform(Get(url));
    _exit(reply.code == HttpError::kTooLarge && reply.body.empty() ? 0 : 1);
  }
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status)) << "the child ended by signal " << WTERMSIG(status);
  EXPECT_EQ(WEXITSTATUS(status), 0);
}

}  // namespace
}  // namespace ravonde::testing
