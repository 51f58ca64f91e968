// request and resolve against hosts that fail in each way: the failure is named and the exit
// status is 1, never an empty reply or an id 0 that reads like a result.
#include <gtest/gtest.h>
#include <httplib.h>

#include <string>
#include <thread>
#include <vector>

#include "support/run_cli.h"
#include "support/scripted_server.h"

namespace ravonde::testing {
namespace {

// A loopback web server: "/down" is unavailable, any other page a plain page of no interest.
class WebServer {
 public:
  WebServer() {
    server_.Get(R"(/.*)", [](const httplib::Request& req, httplib::Response& res) {
      if (req.path == "/down") {
        res.status = 503;
        res.set_content("down for maintenance", "text/plain");
      } else {
        res.set_content("<p>hello</p>", "text/html");
      }
    });
    // Connections wait in the backlog until the thread accepts them.
    port_ = server_.bind_to_any_port("127.0.0.1");
    thread_ = std::thread([this] { server_.listen_after_bind(); });
  }
  ~WebServer() {
    server_.stop();
    thread_.join();
  }
  std::string host() const { return "127.0.0.1:" + std::to_string(port_); }

 private:
  httplib::Server server_;
  int port_ = 0;
  std::thread thread_;
};

TEST(RequestFailure, RequestAndResolveNameWhatFailedAndExitWithOne) {
  WebServer web;
  SilentListener silent;
  struct Case {
    const char* what;
    std::string url;
    std::string messageStart;
  } cases[] = {
      {"dead port", "http://127.0.0.1:" + std::to_string(UnusedLoopbackPort()) + "/x", "connect: "},
      {"no such host", "http://no-such-host.invalid/x", "DNS: "},
      {"TLS with a plain server", "https://" + web.host() + "/x", "TLS: "},
      {"no reply in time", "http://" + silent.host() + "/x", "time-out: "},
      {"HTTP status", "http://" + web.host() + "/down", "HTTP status 503"},
  };
  for (const Case& c : cases) {
    for (const char* command : {"request", "resolve"}) {
      CliResult result = RunCli({command, c.url, "--timeout", "1500"});
      EXPECT_EQ(result.status, 1) << command << ", " << c.what << ": " << result.err;
      EXPECT_EQ(result.out, "") << command << ", " << c.what;
      const std::string prefix = std::string("ravonde-cli ") + command + ": " + c.messageStart;
      EXPECT_EQ(result.err.rfind(prefix, 0), 0u) << command << ", " << c.what << ": " << result.err;
    }
  }
}

TEST(RequestFailure, ALinkOfNoInterestStillResolvesToIdZero) {
  WebServer web;
  CliResult result = RunCli({"resolve", "http://" + web.host() + "/about"});
  EXPECT_EQ(result.status, 0) << result.err;
  EXPECT_NE(result.out.find("\"id\": 0"), std::string::npos) << result.out;
}

}  // namespace
}  // namespace ravonde::testing
