/*
 * Checks PlatformRequest by reading back what reached the other side: additions to query and form,
 * headers, redirects, retries, and two special endings, an ended session and a limited account. A
 * test scripts the simulator or picks a scenario, makes the call through a client, then compares
 * the returned text with the simulator's log. Exact header bytes come from a raw capture instead.
 * The usual count of 3 attempts follows from the limits set in SetUp, so tests of other bounds
 * replace client_.RequestLimits before the call. Loops that count simulator requests reset it for
 * each case, because its log grows.
 */
#include "alimama/platform_request.h"

#include <gtest/gtest.h>

#include "alimama/alimama.h"
#include "base/codepage.h"
#include "base/date_time.h"
#include "base/regex.h"
#include "platform_fixture.h"
#include "support/raw_http_capture.h"

namespace ravonde::testing {
namespace {

using nlohmann::json;

class PlatformRequestTest : public PlatformTest {};

// NowLocal counts days, so 1.5 days become 129,600,000 ms. The cast drops the fraction of a
// millisecond.
int64_t StampNow() {
  return static_cast<int64_t>(NowLocal() * 86400000.0);
}

TEST_F(PlatformRequestTest, GetAppendsStampTokenCharsetAndPvidInOrder) {
  struct Case {
    std::string pathAndQuery;
    std::string queryBefore;  // what the sent query starts with
  };
  // The second address has no query of its own. The additions still begin with an ampersand, so
  // what is sent then starts with "&t=".
  const Case cases[] = {{"/echo?tag=29", "tag=29"}, {"/echo", ""}};
  for (const Case& c : cases) {
    Sim().Reset();
    int64_t before = StampNow();
    std::string reply = PlatformRequest(client_, Url("publisher", c.pathAndQuery),
                                        "cna=Ab1; _tb_token_=e3f5a1b; cookie2=77; ", "");
    int64_t after = StampNow();
    ASSERT_FALSE(reply.empty()) << c.pathAndQuery;

    auto sent = Sim().Requests("publisher", "/echo");
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0]["method"], "GET");
    EXPECT_EQ(sent[0]["body"], "");
    std::string query = sent[0]["query"];
    // Group 1 holds the digits of t. The pattern is anchored at both ends, so a missing,
    // additional or reordered parameter fails the match and leaves the text empty.
    std::string stampText = RegexMatch(
        query, "^" + c.queryBefore + "&t=([0-9]+)&_tb_token_=e3f5a1b&_input_charset=utf-8&pvid=$",
        1);
    ASSERT_FALSE(stampText.empty()) << query;
    // Milliseconds since 1899-12-30 in local time: far beyond a Unix time in milliseconds.
    int64_t stamp = std::stoll(stampText);
    // The bounds were read just before and just after the call, so the stamp can be checked
    // without a fixed clock. They compare as intended only while local time does not jump between
    // the two readings.
    EXPECT_GE(stamp, before);
    EXPECT_LE(stamp, after);
  }
}

TEST_F(PlatformRequestTest, TokenIsTheTextUpToTheNextSemicolon) {
  const std::pair<std::string, std::string> cases[] = {
      {"_tb_token_=abc; x=1; ", "abc"},
      {"x=1; _tb_token_=f00d;", "f00d"},
      {"x=1; y=2; ", ""},
      {"x=1; _tb_token_=last", ""},  // the last pair, with no ";" after it
      {"", ""},
  };
  for (const auto& [cookie, token] : cases) {
    Sim().Reset();
    PlatformRequest(client_, Url("publisher", "/echo"), cookie, "");
    auto sent = Sim().Requests("publisher", "/echo");
    ASSERT_EQ(sent.size(), 1u) << cookie;
    std::string query = sent[0]["query"];
    // Without a token the parameter is still sent, with nothing after its equals sign:
    // "&_tb_token_=&_input_charset=".
    EXPECT_NE(query.find("&_tb_token_=" + token + "&_input_charset="), std::string::npos)
        << cookie << " -> " << query;
    EXPECT_EQ(CookieToken(cookie), token) << cookie;
  }
}

// Checked on the wire: the simulator's server library trims and decodes header values and
// drops empty ones.
TEST_F(PlatformRequestTest, SendsTheBrowserHeadersAndTheCookieAsItIs) {
  // The space after the last semicolon has to reach the wire, and an empty cookie still sends a
  // bare Cookie line.
  const std::pair<std::string, std::string> cases[] = {
      {"cna=Ab1; _tb_token_=e3; lgc=%5Cu6d4b+x; ",
       "\r\nCookie: cna=Ab1; _tb_token_=e3; lgc=%5Cu6d4b+x; \r\n"},
      {"", "\r\nCookie:\r\n"},
  };
  for (const auto& [cookie, cookieLine] : cases) {
    RawHttpCapture wire;
    EXPECT_EQ(PlatformRequest(client_, "http://" + wire.Address() + "/x", cookie, ""), "captured");
    ASSERT_EQ(wire.Requests().size(), 1u);
    std::string head = wire.Requests()[0];
    EXPECT_NE(head.find(cookieLine), std::string::npos) << head;
    // Each text starts with the line break of the header before it and ends with its own, so a
    // find matches a whole header line and not a part of one.
    const std::string lines[] = {
        "\r\nUser-Agent: Mozilla/5.0 (Windows NT 10.0; WOW64) AppleWebKit/537.36 (KHTML, like "
        "Gecko) Chrome/42.0.2311.154 Safari/537.36 LBBROWSER\r\n",
        "\r\nReferer: http://" + settings_.publisherHost + "/myunion.htm\r\n",
        "\r\nAccept: application/json, text/javascript, */*; q=0.01\r\n",
        "\r\nDNT: 1\r\n",
        "\r\nCache-Control: no-cache\r\n",
        "\r\nPragma: no-cache\r\n",
        "\r\nConnection: keep-alive\r\n",
    };
    for (const std::string& line : lines) EXPECT_NE(head.find(line), std::string::npos) << line;
    // The empty form makes this a GET, which names no content type, unlike the form of a POST.
    EXPECT_EQ(head.find("Content-Type"), std::string::npos);
  }
}

TEST_F(PlatformRequestTest, PostKeepsItsUrlAndAppendsStampAndTokenToTheForm) {
  std::string reply = PlatformRequest(client_, Url("publisher", "/echo?tag=29&gcid=8"),
                                      "_tb_token_=t0k; ", "name=Ravonde&account2=%E6%B5%8B");
  EXPECT_FALSE(reply.empty());
  auto sent = Sim().Requests("publisher", "/echo");
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(sent[0]["method"], "POST");
  EXPECT_EQ(sent[0]["query"], "tag=29&gcid=8");
  std::string body = sent[0]["body"];
  // The anchor at the end rules out _input_charset and pvid, which a GET gets but a form does not.
  // %E6%B5%8B has to arrive as it was given; a second escaping would turn each % into %25.
  EXPECT_FALSE(
      RegexMatch(body, "^name=Ravonde&account2=%E6%B5%8B&t=[0-9]+&_tb_token_=t0k$").empty())
      << body;
  EXPECT_EQ(LoggedHeader(sent[0], "Content-Type"), "application/x-www-form-urlencoded");
}

TEST_F(PlatformRequestTest, ReplyIsConvertedFromUtf8ToAnsi) {
  Sim().Script("publisher", "/text", json::array({{{"body", "数据 ok 😀"}}}));
  EXPECT_EQ(PlatformRequest(client_, Url("publisher", "/text"), "", ""), Ansi("数据 ok 😀"));
}

TEST_F(PlatformRequestTest, Follows302ChainsWithTheLocationUnchanged) {
  // This query mixes + and %20 and holds escaped slashes, so decoding and encoding it again on the
  // way would change the text compared below. The next hop also changes host and scheme.
  std::string second = Url("click", "/t_js?tu=http%3A%2F%2Fx%2Fy&k=a+b%20c");
  std::string third = Url("coupon-landing", "/end?e=Q%2Fz", "https");
  Sim().Script("publisher", "/start",
               json::array({{{"status", 302}, {"headers", {{"Location", second}}}}}));
  Sim().Script("click", "/t_js",
               json::array({{{"status", 302}, {"headers", {{"Location", third}}}}}));
  Sim().Script("coupon-landing", "/end", json::array({{{"body", "the end"}}}));

  EXPECT_EQ(PlatformRequest(client_, Url("publisher", "/start"), "a=1; b=2", ""), "the end");

  auto hop2 = Sim().Requests("click", "/t_js");
  auto hop3 = Sim().Requests("coupon-landing", "/end");
  ASSERT_EQ(hop2.size(), 1u);
  ASSERT_EQ(hop3.size(), 1u);
  // Followed as sent: no additions again, nothing re-encoded.
  EXPECT_EQ(hop2[0]["query"], "tu=http%3A%2F%2Fx%2Fy&k=a+b%20c");
  EXPECT_EQ(hop3[0]["query"], "e=Q%2Fz");
  EXPECT_EQ(hop3[0]["scheme"], "https");
  // Every hop is a request of the routine: same cookie and headers.
  EXPECT_EQ(LoggedHeader(hop3[0], "Cookie"), "a=1; b=2");
  EXPECT_EQ(LoggedHeader(hop3[0], "Referer"), "http://" + settings_.publisherHost + "/myunion.htm");
}

TEST_F(PlatformRequestTest, RelativeLocationIsTakenFromTheAddressThatSentIt) {
  Sim().Script("item", "/old",
               json::array({{{"status", 302}, {"headers", {{"Location", "/echo?x=1"}}}}}));
  EXPECT_FALSE(PlatformRequest(client_, Url("item", "/old"), "", "").empty());
  auto sent = Sim().Requests("item", "/echo");
  ASSERT_EQ(sent.size(), 1u);
  // x=1 arrives alone: the address of a followed redirect gets no stamp, token or charset.
  EXPECT_EQ(sent[0]["query"], "x=1");
}

TEST_F(PlatformRequestTest, MovedPermanentlyIsAFailureThatIsRetriedNotFollowed) {
  EXPECT_EQ(PlatformRequest(client_, Url("publisher", "/redirect/moved"), "", ""), "");
  // A 301 counts as a failed attempt, so the same address is asked again until the bound of 3 is
  // used up.
  EXPECT_EQ(Sim().Requests("publisher", "/redirect/moved").size(), 3u);
  EXPECT_TRUE(Sim().Requests("publisher", "/echo").empty());
}

TEST_F(PlatformRequestTest, RedirectLoopEndsAfterThe31stRedirect) {
  EXPECT_EQ(PlatformRequest(client_, Url("click", "/redirect/loop"), "", ""), "");
  // The first request and 30 redirects followed; the 31st redirect ends the call.
  EXPECT_EQ(Sim().Requests("click", "/redirect/loop").size(), 31u);
}

TEST_F(PlatformRequestTest, ThirtyRedirectsAreStillFollowed) {
  EXPECT_NE(PlatformRequest(client_, Url("publisher", "/redirect/chain/30"), "", ""), "");
  // The first request and 30 followed redirects make 31 entries, as many as in the endless loop,
  // but here the last reply is a page and the call returns it.
  EXPECT_EQ(Sim().Log().size(), 31u);
}

TEST_F(PlatformRequestTest, SessionEndedSignsTheOwnerOutAndTellsItOnce) {
  Sim().Scenario("session-ended");
  TAlimama client(context_);
  client.User.Cookie = "_tb_token_=abc; sid=1; ";
  client.User.SignedIn = true;
  client.User.MemberId = 42;
  std::vector<TAlimama*> told;
  client.OnLogouted = [&](TAlimama& sender) {
    told.push_back(&sender);
    // Signed out before the handler runs.
    EXPECT_FALSE(sender.User.SignedIn);
    EXPECT_EQ(sender.User.Cookie, "");
  };

  // kAccount ties the cookie to the client's sign-in. The cookie text alone does not: the next
  // test passes the user's own cookie as kOther and the user stays signed in.
  EXPECT_EQ(PlatformRequest(client, Url("publisher", "/common/envelope.json?data=object"),
                            client.User.Cookie, "", PlatformCookie::kAccount),
            "");
  ASSERT_EQ(told.size(), 1u);
  EXPECT_EQ(told[0], &client);
  EXPECT_FALSE(client.User.SignedIn);
  EXPECT_EQ(client.User.Cookie, "");
  // No further attempt, and the login page is not fetched.
  EXPECT_EQ(Sim().Log().size(), 1u);
}

TEST_F(PlatformRequestTest, SessionEndedWithoutABoundOwnerChangesNothing) {
  // A cookie that is not the account's, and the account's cookie of a client without a handler.
  TAlimama bound(context_);
  int told = 0;
  bound.OnLogouted = [&told](TAlimama&) { ++told; };
  TAlimama unbound(context_);
  struct Case {
    // A reference, so that the checks after the call look at the client that made the request and
    // not at a copy.
    TAlimama& client;
    PlatformCookie kind;
  };
  // Signing out needs both the account's cookie and a handler. Each case meets just one of the two
  // conditions. The call itself still ends after one request with an empty reply.
  for (const Case& c :
       {Case{bound, PlatformCookie::kOther}, Case{unbound, PlatformCookie::kAccount}}) {
    c.client.User.Cookie = "sid=1; ";
    c.client.User.SignedIn = true;
    Sim().Reset();
    Sim().Scenario("session-ended");
    EXPECT_EQ(PlatformRequest(c.client, Url("publisher", "/overview/unionaccountinfo.json"),
                              "sid=1; ", "", c.kind),
              "");
    EXPECT_EQ(Sim().Log().size(), 1u);
    EXPECT_TRUE(c.client.User.SignedIn);
    EXPECT_EQ(c.client.User.Cookie, "sid=1; ");
  }
  EXPECT_EQ(told, 0);
}

TEST_F(PlatformRequestTest, AccountLimitTellsTheUserAndOpensThePublisherHomeOnOk) {
  const std::string text = Ansi(
      "很抱歉，该帐号未通过阿里妈妈审核和实名认证，请访问阿里妈妈审核和认证。\r\n\r\n"
      "点击“确定”按钮访问阿里妈妈。");
  // The box offers only an OK button, yet the presenter can return kIdCancel, and then no page may
  // open.
  for (int answer : {kIdOk, kIdCancel}) {
    Sim().Reset();
    Sim().Scenario("account-limit");
    boxes_.shown.clear();
    shell_.opened.clear();
    boxes_.answer = answer;
    TAlimama client(context_);
    int told = 0;
    client.OnLogouted = [&](TAlimama&) { ++told; };

    EXPECT_EQ(PlatformRequest(client, Url("publisher", "/common/envelope.json"), "", "",
                              PlatformCookie::kAccount),
              "");
    ASSERT_EQ(boxes_.shown.size(), 1u);
    EXPECT_EQ(boxes_.shown[0].text, text);
    EXPECT_EQ(boxes_.shown[0].kind, kMessageError);
    EXPECT_EQ(boxes_.shown[0].buttons, static_cast<unsigned>(kButtonOk));
    if (answer == kIdOk) {
      EXPECT_EQ(shell_.opened, std::vector<std::string>{"http://" + settings_.publisherHost + "/"});
    } else {
      EXPECT_TRUE(shell_.opened.empty());
    }
    // Unlike an ended session, the limit does not call the logout handler, although the request
    // carries the account's kind of cookie.
    EXPECT_EQ(told, 0);
    EXPECT_EQ(Sim().Log().size(), 1u) << "the limit page itself is not fetched";
  }
}

// The bounds of a call: every failing case ends, after the set number of failed attempts.
TEST_F(PlatformRequestTest, FailedAttemptsEndTheCallAfterTheBound) {
  // The client names what its last attempt met.
  struct Case {
    const char* path;
    const char* failure;
  } cases[] = {{"/status/500", "HTTP status 500"},
               {"/status/503", "HTTP status 503"},
               {"/status/404", "HTTP status 404"},
               {"/drop", "network: "}};
  for (const Case& c : cases) {
    Sim().Reset();
    EXPECT_EQ(PlatformRequest(client_, Url("media", c.path), "", ""), "") << c.path;
    EXPECT_EQ(Sim().Requests("media", c.path).size(), 3u) << c.path;
    // rfind with position 0 can match only at the start, so this is a prefix test. It lets
    // "network: " stand for a failure whose further detail is not fixed.
    EXPECT_EQ(client_.LastFailure().rfind(c.failure, 0), 0u) << client_.LastFailure();
  }
}

// The pauses between failed attempts grow: within one second, pauses of at least 50, 100, 200
// and 400 ms leave room for five attempts at most, where a fixed pause would allow ten.
TEST_F(PlatformRequestTest, PausesBetweenFailedAttemptsBackOff) {
  PlatformRequestLimits limits = FastLimits();
  // 1000 attempts are out of reach here, so the total time is what ends the call.
  limits.maxFailedAttempts = 1000;
  limits.retryPause = std::chrono::milliseconds(100);
  limits.totalTime = std::chrono::milliseconds(1000);
  client_.RequestLimits = limits;
  EXPECT_EQ(PlatformRequest(client_, Url("media", "/status/503"), "", ""), "");
  size_t attempts = Sim().Requests("media", "/status/503").size();
  // At least two attempts show that the call did retry; a call that gave up at once would pass the
  // upper bound alone. With the shortest pauses attempts start at 0, 50, 150, 350 and 750 ms, and
  // a further doubled pause of 800 ms would pass the limit of 1000.
  EXPECT_GE(attempts, 2u);
  EXPECT_LE(attempts, 5u);
}

TEST_F(PlatformRequestTest, AFailureFollowedBySuccessGivesTheReply) {
  // An error status and a dropped connection both count as failures. Two of them stay below the
  // bound of 3, so the third attempt still runs.
  Sim().Script("publisher", "/flaky",
               json::array({{{"status", 502}}, {{"drop", true}}, {{"body", "third time"}}}));
  EXPECT_EQ(PlatformRequest(client_, Url("publisher", "/flaky"), "", ""), "third time");
  EXPECT_EQ(Sim().Requests("publisher", "/flaky").size(), 3u);
  // The two failed attempts leave no trace once the call has succeeded.
  EXPECT_EQ(client_.LastFailure(), "");
}

TEST_F(PlatformRequestTest, DeadEndpointEndsTheCall) {
  EXPECT_EQ(PlatformRequest(client_, "http://" + Sim().UnusedAddress() + "/echo", "", ""), "");
  // Nothing listens at this address, so the connection is never made and the text starts with
  // "connect: ", not with the "network: " of a connection dropped later.
  EXPECT_EQ(client_.LastFailure().rfind("connect: ", 0), 0u) << client_.LastFailure();
}

TEST_F(PlatformRequestTest, SlowHostEndsEachAttemptAtTheTimeOut) {
  PlatformRequestLimits limits = FastLimits();
  // The page takes 20 s and an attempt is cut off after 300 ms. If the time-out had no effect, the
  // first attempt would wait for its reply and there would be no second request.
  limits.attemptTimeout = std::chrono::milliseconds(300);
  limits.maxFailedAttempts = 2;
  client_.RequestLimits = limits;
  EXPECT_EQ(PlatformRequest(client_, Url("mobile-shop", "/slow?ms=20000"), "", ""), "");
  EXPECT_EQ(Sim().Requests("mobile-shop", "/slow").size(), 2u);
}

TEST_F(PlatformRequestTest, TotalTimeEndsACallThatWouldRetryLonger) {
  PlatformRequestLimits limits = FastLimits();
  // Attempts of 400 ms under a total of 1000 ms can start at about 0, 400 and 800 ms, which leaves
  // no time for a fourth. The bound on failures is set too high to matter.
  limits.attemptTimeout = std::chrono::milliseconds(400);
  limits.maxFailedAttempts = 1000;
  limits.totalTime = std::chrono::milliseconds(1000);
  client_.RequestLimits = limits;
  EXPECT_EQ(PlatformRequest(client_, Url("item", "/slow?ms=20000"), "", ""), "");
  size_t attempts = Sim().Requests("item", "/slow").size();
  EXPECT_GE(attempts, 1u);
  EXPECT_LE(attempts, 3u);
}

// A redirect may name any scheme; only http and https are ever fetched.
TEST_F(PlatformRequestTest, OnlyWebAddressesAreFetched) {
  RawHttpCapture listener;
  // The first two addresses name the listener, so a fetch under either scheme would show up there
  // as a request. For the file address the returned text is what tells.
  const std::string other[] = {
      "gopher://" + listener.Address() + "/_GET%20/secret",
      "dict://" + listener.Address() + "/d:secret",
      "file://" + (Sim().Dir().path() / "ca.pem").string(),
  };
  for (const std::string& location : other) {
    Sim().Reset();
    Sim().Script("click", "/t_js",
                 json::array({{{"status", 302}, {"headers", {{"Location", location}}}}}));
    // Each address is tried as the target of a redirect and then as the address of the call
    // itself, since the rule has to hold on both ways in.
    EXPECT_EQ(PlatformRequest(client_, Url("click", "/t_js"), "", ""), "") << location;
    EXPECT_EQ(PlatformRequest(client_, location, "", ""), "") << location;
  }
  EXPECT_TRUE(listener.Requests().empty());
}

}  // namespace
}  // namespace ravonde::testing
