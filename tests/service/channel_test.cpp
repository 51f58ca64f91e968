// The channel's wire format and its handling of every kind of reply and failure.
#include <chrono>
#include <string>
#include <vector>

#include "base/codepage.h"
#include "channel_fixture.h"
#include "service/service_commands.h"
#include "support/scripted_server.h"

namespace ravonde::testing {
namespace {

using ChannelTest = ChannelFixture;
using ChannelServiceTest = ServiceFixture;

// The marker keeps a header that was not sent distinct from one sent with an empty value.
std::string Header(const ScriptedServer::Request& r, const std::string& name) {
  auto it = r.headers.find(name);
  return it == r.headers.end() ? std::string("<none>") : it->second;
}

// An auth request of exactly the given length.
std::string AuthRequestOfLength(size_t length) {
  // Of the 15, two are "a=" and the other 13 are what AuthRequest has to add around it, which the
  // size check confirms. Length 16 thus leaves a single 'b'; a length below 15 would wrap the
  // unsigned subtraction.
  std::string request = AuthRequest("a=" + std::string(length - 15, 'b'));
  EXPECT_EQ(request.size(), length);
  return request;
}

// Gives one piece more than there are CR LF pairs, so text that ends in CR LF yields a last empty
// piece, and empty text yields one empty piece.
std::vector<std::string> SplitCrLf(const std::string& text) {
  std::vector<std::string> lines;
  size_t start = 0;
  for (size_t end; (end = text.find("\r\n", start)) != std::string::npos; start = end + 2) {
    lines.push_back(text.substr(start, end - start));
  }
  lines.push_back(text.substr(start));
  return lines;
}

TEST_F(ChannelTest, PostsTheBase64BodyWithTheChannelHeadersOnANewConnectionEachTime) {
  ScriptedServer server([this](const ScriptedServer::Request&) {
    return ScriptedServer::Reply{200, Encrypt(R"({"result":true})")};
  });
  PointAt(server.host());
  // Set before the calls because the channel sends it as the UID header checked below.
  context.service.MemberId = 4711;
  const std::string request = AuthRequest("a=b");

  // Two identical exchanges, so that their client ports can be compared afterwards.
  for (int i = 0; i < 2; ++i) {
    std::optional<Json> reply = CallService(context, "auth", request);
    ASSERT_TRUE(reply);
    EXPECT_EQ((*reply)["result"], true);
  }

  std::vector<ScriptedServer::Request> requests = server.Requests();
  ASSERT_EQ(requests.size(), 2u);
  const ScriptedServer::Request& r = requests[0];
  EXPECT_EQ(r.method, "POST");
  EXPECT_EQ(r.path, std::string("/") + ServiceProcess::kVersion + "/auth");
  EXPECT_EQ(Header(r, "Connection"), "close");
  EXPECT_EQ(Header(r, "Content-Type"), "application/x-www-form-urlencoded");
  EXPECT_EQ(Header(r, "UID"), "4711");
  EXPECT_EQ(Header(r, "Cookie"), "<none>");
  EXPECT_EQ(Header(r, "Expect"), "<none>");
  // Comparing with a second encryption works only while EncryptText gives the same output for the
  // same text and key.
  EXPECT_EQ(r.body, EncryptText(request, settings.serviceKey));
  // Different client ports show that the second request did not reuse the first connection.
  EXPECT_NE(requests[0].remotePort, requests[1].remotePort);
  EXPECT_TRUE(boxes.Boxes().empty());
}

// The body lengths of the cipher's line breaking, on the wire and read by the real service.
TEST_F(ChannelServiceTest, BodiesOfEveryLineShapeGoOutAsWrittenAndTheServiceReadsThem) {
  struct Case {
    size_t requestLength;
    std::vector<size_t> lineLengths;  // between and after the CR LF pairs
  };
  // The cipher adds 16 bytes to each of these lengths, and Base64 turns every started group of 3
  // bytes into 4 characters. For 48: 64 cipher bytes make 22 groups, 88 characters, split as 76 +
  // 12. For 96: 112 bytes make 38 groups, 152 characters, exactly two full lines, and the break
  // after the second leaves the empty piece counted as 0.
  const Case cases[] = {
      {16, {44}},         // 32 cipher bytes: one "=" of padding, no line break
      {32, {64}},         // 48 cipher bytes
      {48, {76, 12}},     // 64 cipher bytes: CR LF after the 76th character
      {96, {76, 76, 0}},  // 112 cipher bytes: CR LF after each full line, the last one too
  };
  // Shared by all cases, so the latest request in its list is the one the current case has just
  // posted. Its empty reply does not matter, as PostCommand's outcome is not looked at.
  ScriptedServer recorder([](const ScriptedServer::Request&) {
    return ScriptedServer::Reply{200, ""};
  });
  context.service.MemberId = 31337;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.requestLength);
    std::string request = AuthRequestOfLength(c.requestLength);

    PointAt(recorder.host());
    PostCommand(context, "auth", request);
    std::string body = recorder.Requests().back().body;
    std::vector<size_t> lengths;
    for (const std::string& line : SplitCrLf(body)) lengths.push_back(line.size());
    EXPECT_EQ(lengths, c.lineLengths);
    // 32 bytes leave a remainder of 2 when divided by 3, which Base64 closes with exactly one "=".
    if (c.requestLength == 16) {
      EXPECT_TRUE(body.ends_with("=") && !body.ends_with("=="));
    }

    // Only the host changes; the key is still the one from the service's own client settings, so
    // the real service can decrypt the same request.
    PointAt(service.host());
    std::optional<Json> reply = CallService(context, "auth", request);
    ASSERT_TRUE(reply);
    EXPECT_EQ((*reply)["result"], true);
    EXPECT_FALSE(JsonText(*reply, "token").empty());
  }
  EXPECT_TRUE(boxes.Boxes().empty());
}

// Each body leads to one of three outcomes: a parsed object, a refusal object made by the channel,
// or no object at all. None of them may show a box, since the exchange itself succeeded.
TEST_F(ChannelTest, RepliesOfEveryShapeReachTheCallerAsTheChannelPromises) {
  const std::string object = R"({"result":true,"shortLink":"http://x/y"})";
  std::string encrypted = EncryptText(object, settings.serviceKey);
  // Cuts the Base64 at offsets 10, 17 and 22 and puts a CR LF, two blanks, and a tab with CR LF
  // into the gaps, so the decoder has to skip each kind of white space in the middle of the text.
  std::string broken = encrypted.substr(0, 10) + "\r\n" + encrypted.substr(10, 7) + "  " +
                       encrypted.substr(17, 5) + "\t\r\n" + encrypted.substr(22);
  // Valid Base64, but 20 bytes are not a whole number of 16-byte cipher blocks, so decryption has
  // to fail. The refusal then quotes the Base64 text as it was received.
  std::string twentyBytes = Base64Encode(std::string(20, '\x5A'));

  // A set shortLink expects the object, otherwise a non-empty message expects the refusal, and
  // with neither the call must return nothing.
  struct Case {
    const char* name;
    std::string body;
    std::optional<std::string> shortLink;  // the parsed object's member, or no object
    std::string message;                   // or the refusal's message
  };
  const std::vector<Case> cases = {
      {"CR LF and blanks inside the Base64", broken, "http://x/y", ""},
      {"zero bytes and padding after the JSON",
       EncryptText(object + std::string(5, '\0'), settings.serviceKey), "http://x/y", ""},
      {"a 20-byte reply", twentyBytes, std::nullopt,
       std::string(kDecryptFailedPrefix) + twentyBytes},
      {"an empty reply", "", std::nullopt, ""},
      {"a reply that is no JSON", EncryptText("hello", settings.serviceKey), std::nullopt, ""},
      {"a JSON value that is no object", EncryptText("[1,2]", settings.serviceKey), std::nullopt,
       ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The handler may hold the case by reference because the server lives only for this pass of
    // the loop.
    ScriptedServer server([&](const ScriptedServer::Request&) {
      return ScriptedServer::Reply{200, c.body};
    });
    PointAt(server.host());
    std::optional<Json> reply = CallService(context, "shortLink", "{}");
    if (c.shortLink) {
      ASSERT_TRUE(reply);
      EXPECT_EQ(JsonText(*reply, "shortLink"), *c.shortLink);
    } else if (!c.message.empty()) {
      ASSERT_TRUE(reply);
      EXPECT_EQ((*reply)["result"], false);
      EXPECT_EQ(JsonText(*reply, "message"), c.message);
    } else {
      EXPECT_FALSE(reply);
    }
  }
  EXPECT_TRUE(boxes.Boxes().empty());
}

// The refusal the channel makes of a failed exchange, and the box shown before it returns.
void ExpectNetError(const std::optional<Json>& reply, const std::vector<RecordedBox>& shown,
                    const std::string& host, const std::string& command) {
  // An ASSERT that fails leaves this helper only, not the test that called it.
  ASSERT_TRUE(reply);
  EXPECT_EQ((*reply)["result"], false);
  std::string message = JsonText(*reply, "message");
  ASSERT_TRUE(message.starts_with(kNetErrorPrefix)) << message;
  // The error text is taken from the reply and then required in the box, so both must carry the
  // same wording without the test fixing what it is.
  std::string error = message.substr(std::string(kNetErrorPrefix).size());
  EXPECT_FALSE(error.empty());
  ASSERT_EQ(shown.size(), 1u);
  EXPECT_EQ(shown[0].text, Ansi("与服务器") + host + Ansi("交互失败！") +
                               "\r\n\r\nCommand: " + command + "\r\nError: " + error);
  EXPECT_EQ(shown[0].kind, kMessageError);
  EXPECT_EQ(shown[0].buttons, kButtonOk);
  EXPECT_EQ(shown[0].caption, Ansi("错误"));
}

TEST_F(ChannelTest, AServiceThatIsDownGivesTheRefusalAfterTheErrorBox) {
  // The port is picked as unused, so the exchange fails without any server answering.
  std::string host = "127.0.0.1:" + std::to_string(UnusedLoopbackPort());
  PointAt(host);
  std::optional<Json> reply = CallService(context, "viper", ViperRequest(1, "x"));
  ExpectNetError(reply, boxes.Boxes(), host, "viper");
}

TEST_F(ChannelTest, AnHttpErrorStatusIsANetErrorNamingTheStatus) {
  ScriptedServer server([this](const ScriptedServer::Request&) {
    // The body alone would read as a success, so the refusal can come only from the status.
    return ScriptedServer::Reply{500, EncryptText(R"({"result":true})", settings.serviceKey)};
  });
  PointAt(server.host());
  std::optional<Json> reply = CallService(context, "conv", "{}");
  ExpectNetError(reply, boxes.Boxes(), server.host(), "conv");
  EXPECT_EQ(JsonText(*reply, "message"), "Net error - HTTP/1.1 500 Internal Server Error");
}

TEST_F(ChannelTest, AServiceThatFallsSilentEndsTheExchangeAfterTheStallBound) {
  SilentListener silent;
  PointAt(silent.host());
  // Short bounds, set before the call, keep the wait on the silent host brief.
  context.service.Timeouts = {5, 1};
  auto start = std::chrono::steady_clock::now();
  std::optional<Json> reply = CallService(context, "item", ItemRequest(1));
  // Limits the wait only from above; an exchange that ended sooner would pass too.
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(30));
  ExpectNetError(reply, boxes.Boxes(), silent.host(), "item");
}

TEST_F(ChannelServiceTest, ABackgroundCommandReachesTheServiceFromItsOwnThread) {
  context.service.MemberId = 2024;
  // The units are ten-thousandths: 123400 is 12.34 and 5678000 is 567.8, the figures expected in
  // the stored row.
  PostCommandAsync(context, "income",
                   SettledIncomeRequest(Currency::FromUnits(123400), Currency::FromUnits(5678000)));
  // The command runs on its own thread, so the row can be relied on only once that thread has
  // ended.
  ASSERT_TRUE(WaitForSendThreads());
  std::vector<Json> rows = service.OperatorRows({"incomes"});
  ASSERT_EQ(rows.size(), 1u);
  EXPECT_EQ(rows[0]["member"], 2024);
  EXPECT_EQ(rows[0]["figures"], Json::parse(R"({"yestoday":12.34,"month":567.8})"));
  EXPECT_TRUE(boxes.Boxes().empty());
}

TEST_F(ChannelTest, AFailedBackgroundCommandShowsItsBoxFromTheWorker) {
  std::string host = "127.0.0.1:" + std::to_string(UnusedLoopbackPort());
  PointAt(host);
  PostCommandAsync(context, "income",
                   TodayIncomeRequest(Currency::FromInteger(1), Currency::FromInteger(2)));
  // Waiting first makes sure the worker has shown its box before the list is read.
  ASSERT_TRUE(WaitForSendThreads());
  std::vector<RecordedBox> shown = boxes.Boxes();
  ASSERT_EQ(shown.size(), 1u);
  // The recorded thread differs from the test's own, so the box came from the worker and was not
  // handed back to the caller.
  EXPECT_NE(shown[0].thread, std::this_thread::get_id());
  EXPECT_TRUE(shown[0].text.find("Command: income") != std::string::npos);
}

}  // namespace
}  // namespace ravonde::testing
