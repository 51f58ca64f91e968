// The bounds every request gets whatever its caller asks: TLS verified against the configured
// CA, web protocols only, an end to a silent host, one header a line.
#include "http/http_request.h"

#include <gtest/gtest.h>
#include <httplib.h>

#include <atomic>
#include <chrono>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "base/build_settings.h"
#include "http/http_pool.h"
#include "support/scripted_server.h"
#include "support/temp_dir.h"
#include "test_ca.h"

namespace ravonde::testing {
namespace {

using std::chrono::milliseconds;
using std::chrono::seconds;

// A plain and a TLS server on loopback answering the same routes; the TLS one presents a
// certificate of a test CA, the only one the settings trust.
class HttpRequestTest : public ::testing::Test {
 protected:
  void SetUp() override {
    const PemPair ca = MakeTestCa("Ravonde Test CA");
    const PemPair certificate = IssueServerCert(ca, {"127.0.0.1"});
    WriteFileBytes(dir_.path() / "ca.pem", ca.certificate);
    WriteFileBytes(dir_.path() / "server.pem", certificate.certificate);
    WriteFileBytes(dir_.path() / "server.key", certificate.privateKey);
    WriteFileBytes(dir_.path() / "other-ca.pem", MakeTestCa("Another CA").certificate);
    Trust("ca.pem");

    secure_ = std::make_unique<httplib::SSLServer>((dir_.path() / "server.pem").c_str(),
                                                   (dir_.path() / "server.key").c_str());
    ASSERT_TRUE(secure_->is_valid());
    for (httplib::Server* server : {&plain_, static_cast<httplib::Server*>(secure_.get())}) {
      // A kept connection serves more requests than the library's default of 5.
      server->set_keep_alive_max_count(100);
      server->Get("/hello", [this](const httplib::Request& request, httplib::Response& response) {
        Record(request);
        response.set_content("hello", "text/plain");
      });
      server->Get("/to", [this](const httplib::Request& request, httplib::Response& response) {
        Record(request);
        response.status = 302;
        response.set_header("Location", request.get_param_value("where"));
      });
      server->Post("/form", [this](const httplib::Request& request, httplib::Response& response) {
        Record(request);
        response.set_header("Set-Cookie", "visit=1; Path=/");
        response.set_content("posted", "text/plain");
      });
    }
    plainPort_ = plain_.bind_to_any_port("127.0.0.1");
    securePort_ = secure_->bind_to_any_port("127.0.0.1");
    ASSERT_GT(plainPort_, 0);
    ASSERT_GT(securePort_, 0);
    threads_.emplace_back([this] { plain_.listen_after_bind(); });
    threads_.emplace_back([this] { secure_->listen_after_bind(); });
    // A server stopped before it listens would listen on for good.
    for (int i = 0; i < 5000 && !(plain_.is_running() && secure_->is_running()); ++i) {
      std::this_thread::sleep_for(milliseconds(1));
    }
  }

  void TearDown() override {
    plain_.stop();
    secure_->stop();
    for (std::thread& thread : threads_) thread.join();
  }

  // The CA bundle that the requests of Get verify against.
  void Trust(const std::string& file) {
    caBundle_ = file.empty() ? "" : (dir_.path() / file).string();
  }

  void Record(const httplib::Request& request) {
    std::lock_guard lock(mutex_);
    requests_.push_back(request);
  }
  std::vector<httplib::Request> Requests() {
    std::lock_guard lock(mutex_);
    return requests_;
  }
  // The connections the requests so far came on.
  std::set<int> Connections() {
    std::set<int> ports;
    for (const httplib::Request& request : Requests()) ports.insert(request.remote_port);
    return ports;
  }

  std::string Plain(const std::string& path) {
    return "http://127.0.0.1:" + std::to_string(plainPort_) + path;
  }
  std::string Secure(const std::string& path) {
    return "https://127.0.0.1:" + std::to_string(securePort_) + path;
  }

  HttpRequest Get(const std::string& url) const {
    HttpRequest request;
    request.url = url;
    request.caBundle = caBundle_;
    request.timeouts = {milliseconds(5000), milliseconds(5000), seconds(5)};
    return request;
  }

  TempDir dir_;
  std::string caBundle_;
  httplib::Server plain_;
  std::unique_ptr<httplib::SSLServer> secure_;
  int plainPort_ = 0;
  int securePort_ = 0;
  std::vector<std::thread> threads_;
  std::mutex mutex_;
  std::vector<httplib::Request> requests_;
};

TEST_F(HttpRequestTest, TlsIsVerifiedAgainstTheConfiguredCa) {
  HttpResult trusted = Perform(Get(Secure("/hello")));
  ASSERT_TRUE(trusted.Completed()) << trusted.error;
  EXPECT_EQ(trusted.status, 200);
  EXPECT_EQ(trusted.body, "hello");

  // Another CA, and the system's roots, know nothing of the server's certificate.
  for (const char* bundle : {"other-ca.pem", ""}) {
    SCOPED_TRACE(bundle);
    Trust(bundle);
    HttpResult refused = Perform(Get(Secure("/hello")));
    EXPECT_FALSE(refused.Completed());
    EXPECT_EQ(refused.status, 0);
    EXPECT_EQ(refused.body, "");
  }
  // Refused in the handshake: only the trusted request was answered.
  EXPECT_EQ(Requests().size(), 1u);
}

TEST_F(HttpRequestTest, ThePoolKeepsConnectionsAndStillVerifiesEveryRequest) {
  HttpPool pool;
  for (int i = 0; i < 3; ++i) {
    HttpResult reply = Perform(Get(Secure("/hello")), pool);
    ASSERT_TRUE(reply.Completed()) << reply.error;
    EXPECT_EQ(reply.body, "hello");
  }
  EXPECT_EQ(Connections().size(), 1u);

  // A kept connection, or a TLS session to resume, serves no request that trusts another CA or
  // the system's roots.
  for (const char* bundle : {"other-ca.pem", ""}) {
    SCOPED_TRACE(bundle);
    Trust(bundle);
    HttpResult refused = Perform(Get(Secure("/hello")), pool);
    EXPECT_EQ(refused.code, HttpError::kTls) << refused.error;
    EXPECT_EQ(refused.body, "");
  }
  EXPECT_EQ(Requests().size(), 3u);

  // Threads at once each get a connection of their own, kept for their next requests.
  Trust("ca.pem");
  std::vector<std::thread> threads;
  std::atomic<int> completed{0};
  for (int t = 0; t < 4; ++t) {
    threads.emplace_back([&] {
      for (int i = 0; i < 10; ++i) completed += Perform(Get(Secure("/hello")), pool).Completed();
    });
  }
  for (std::thread& thread : threads) thread.join();
  EXPECT_EQ(completed, 40);
  EXPECT_LE(Connections().size(), 1u + 4u);
}

TEST_F(HttpRequestTest, OnlyWebAddressesAreFetchedRedirectsIncluded) {
  const std::string file = "file://" + (dir_.path() / "ca.pem").string();
  for (const std::string& url : {file, "ftp://127.0.0.1:" + std::to_string(plainPort_) + "/x",
                                 "dict://127.0.0.1:" + std::to_string(plainPort_) + "/x"}) {
    SCOPED_TRACE(url);
    HttpResult direct = Perform(Get(url));
    EXPECT_EQ(direct.code, HttpError::kUnsupportedProtocol);
    EXPECT_EQ(direct.body, "");

    HttpRequest redirected = Get(Plain("/to?where=" + httplib::detail::encode_query_param(url)));
    redirected.followRedirects = true;
    HttpResult followed = Perform(redirected);
    EXPECT_EQ(followed.code, HttpError::kUnsupportedProtocol);
    EXPECT_EQ(followed.body.find("BEGIN CERTIFICATE"), std::string::npos);
  }
  // A redirect between the two web schemes is followed, TLS verified as ever.
  HttpRequest toSecure =
      Get(Plain("/to?where=" + httplib::detail::encode_query_param(Secure("/hello"))));
  toSecure.followRedirects = true;
  HttpResult secure = Perform(toSecure);
  ASSERT_TRUE(secure.Completed()) << secure.error;
  EXPECT_EQ(secure.body, "hello");
  EXPECT_EQ(secure.finalUrl, Secure("/hello"));
}

TEST_F(HttpRequestTest, RedirectsNotFollowedComeBackWithAnAbsoluteLocation) {
  const struct {
    std::string where;
    std::string location;
  } cases[] = {
      {"/hello?a=1", Plain("/hello?a=1")},
      {"hello", Plain("/hello")},
      // One with a scheme comes back as it was sent, even one that is never fetched.
      {"HTTPS://Example.invalid/A%20b", "HTTPS://Example.invalid/A%20b"},
      {"ftp://127.0.0.1/x", "ftp://127.0.0.1/x"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.where);
    HttpResult reply =
        Perform(Get(Plain("/to?where=" + httplib::detail::encode_query_param(c.where))));
    ASSERT_TRUE(reply.Completed()) << reply.error;
    EXPECT_EQ(reply.status, 302);
    EXPECT_EQ(reply.location, c.location);
  }
  EXPECT_FALSE(Perform(Get(Plain("/hello"))).location);
}

TEST_F(HttpRequestTest, AHostThatAcceptsAndStaysSilentEndsTheRequest) {
  SilentListener silent;
  HttpRequest whole = Get("http://" + silent.host() + "/");
  whole.timeouts.whole = milliseconds(300);
  // No bound on the whole transfer: the stall bound still ends it.
  HttpRequest stalled = Get("http://" + silent.host() + "/");
  stalled.timeouts.whole = {};
  stalled.timeouts.stall = seconds(1);
  for (const HttpRequest& request : {whole, stalled}) {
    HttpResult reply = Perform(request);
    EXPECT_EQ(reply.code, HttpError::kTimedOut) << reply.error;
    EXPECT_EQ(reply.status, 0);
  }
}

TEST_F(HttpRequestTest, ALineBreakInAValueCannotAddAHeader) {
  HttpRequest request = Get(Plain("/hello"));
  request.headers = {"X-One: a\r\nX-Injected: 1", "X-Two: b\n"};
  request.userAgent = "agent\r\nX-Agent-Injected: 1";
  request.referer = "http://127.0.0.1/\r\nX-Referer-Injected: 1";
  ASSERT_TRUE(Perform(request).Completed());
  ASSERT_EQ(Requests().size(), 1u);
  const httplib::Request sent = Requests()[0];
  EXPECT_EQ(sent.get_header_value("X-One"), "aX-Injected: 1");
  EXPECT_EQ(sent.get_header_value("X-Two"), "b");
  EXPECT_EQ(sent.get_header_value("User-Agent"), "agentX-Agent-Injected: 1");
  for (const char* name : {"X-Injected", "X-Agent-Injected", "X-Referer-Injected"}) {
    EXPECT_FALSE(sent.has_header(name)) << name;
  }
}

TEST_F(HttpRequestTest, AKeptHandleKeepsItsCookiesAndNothingElse) {
  HttpPool pool;
  std::optional<HttpClient> client(std::in_place, pool);
  HttpRequest post = Get(Secure("/form"));
  post.method = HttpMethod::kPost;
  post.body = "a=1";
  post.referer = "http://127.0.0.1/first";
  post.headers = {"X-First: 1"};
  post.keepCookies = true;
  HttpResult posted = Perform(post, *client);
  ASSERT_TRUE(posted.Completed()) << posted.error;
  EXPECT_EQ(posted.body, "posted");

  HttpRequest get = Get(Secure("/hello"));
  get.keepCookies = true;
  ASSERT_TRUE(Perform(get, *client).Completed());
  // A request of its own starts without cookies, and so does one of the pool once the client
  // has gone.
  ASSERT_TRUE(Perform(get).Completed());
  client.reset();
  ASSERT_TRUE(Perform(Get(Secure("/hello")), pool).Completed());

  std::vector<httplib::Request> sent = Requests();
  ASSERT_EQ(sent.size(), 4u);
  EXPECT_EQ(sent[0].method, "POST");
  EXPECT_EQ(sent[0].body, "a=1");
  EXPECT_EQ(sent[1].method, "GET");
  EXPECT_EQ(sent[1].get_header_value("Cookie"), "visit=1");
  EXPECT_FALSE(sent[1].has_header("Referer"));
  EXPECT_FALSE(sent[1].has_header("X-First"));
  EXPECT_FALSE(sent[2].has_header("Cookie"));
  EXPECT_FALSE(sent[3].has_header("Cookie"));
}

TEST_F(HttpRequestTest, StreamingHandsTheHeadBeforeTheBodyAndCanStop) {
  std::vector<std::string> events;
  HttpRequest request = Get(Plain("/hello"));
  request.range = "1-3";
  request.onResponse = [&events](const HttpResult& head) {
    events.push_back("head " + std::to_string(head.status) + " " +
                     head.Header("content-range").value_or("-"));
    return true;
  };
  request.onBody = [&events](std::string_view bytes) {
    events.push_back("body " + std::string(bytes));
    return true;
  };
  HttpResult reply = Perform(request);
  ASSERT_TRUE(reply.Completed()) << reply.error;
  EXPECT_EQ(reply.body, "");  // it went to onBody
  EXPECT_EQ(events, (std::vector<std::string>{"head 206 bytes 1-3/5", "body ell"}));

  request.range.clear();
  request.onResponse = [](const HttpResult&) { return false; };
  HttpResult stopped = Perform(request);
  EXPECT_EQ(stopped.code, HttpError::kStopped);
  EXPECT_EQ(stopped.status, 200);
}

// A call of several attempts names the failure that tells most: a time-out that the call's own
// deadline forced on its last attempt does not hide what the attempts before met.
TEST(FailureText, TheDeadlinesTimeOutDoesNotHideAnEarlierFailure) {
  HttpResult timedOut;
  timedOut.code = HttpError::kTimedOut;
  timedOut.error = "Connection timed out after 70 milliseconds";
  HttpResult refused;
  refused.code = HttpError::kConnect;
  refused.error = "Failed to connect";
  HttpResult unavailable;
  unavailable.status = 503;
  unavailable.statusLine = "HTTP/1.1 503 Service Unavailable";
  struct Case {
    std::string before;
    const HttpResult& attempt;
    bool cutShort;
    std::string expected;
  } cases[] = {
      {"TLS: handshake failed", timedOut, true, "TLS: handshake failed"},
      {"TLS: handshake failed", timedOut, false, "time-out: " + timedOut.error},
      {"", timedOut, true, "time-out: " + timedOut.error},
      {"TLS: handshake failed", refused, true, "connect: Failed to connect"},
      {"connect: x", unavailable, true, "HTTP status 503 (HTTP/1.1 503 Service Unavailable)"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(NextFailure(c.before, c.attempt, c.cutShort), c.expected) << c.before;
  }
  HttpResult fine;
  fine.status = 200;
  EXPECT_EQ(DescribeFailure(fine), "");
}
}  // namespace
}  // namespace ravonde::testing
