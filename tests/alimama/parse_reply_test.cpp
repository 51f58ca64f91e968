// The platform's JSON envelope, read from the simulator's endpoint as the program reads it.
#include <gtest/gtest.h>

#include "alimama/platform_request.h"
#include "base/codepage.h"
#include "platform_fixture.h"

namespace ravonde::testing {
namespace {

using nlohmann::json;

// Drives ParseReply and ParseReplyBytes with envelopes fetched from the simulator and with literal
// texts, and compares both the returned JSON and the crash reports left in crashes_. Envelope
// fetches a reply whose ok and data members are chosen by query parameters, and GenJsonError
// builds the report text expected for it. The reports pile up in the fixture's recorder, so the
// table test clears it before each case.
class ParseReplyTest : public PlatformTest {
 protected:
  std::string Envelope(const std::string& ok, const std::string& data) {
    std::string reply = PlatformRequest(
        client_, Url("publisher", "/common/envelope.json?ok=" + ok + "&data=" + data), "", "");
    // EXPECT and not ASSERT: a failing ASSERT returns without a value, which a function returning
    // a string cannot do.
    EXPECT_FALSE(reply.empty());
    return reply;
  }
  // The error text of a genJSON report of reply.
  static std::string GenJsonError(const std::string& reply) {
    // The reply follows in full after the blank line, as the same ANSI text that was given to
    // ParseReply.
    return "[genJSON] " + Ansi("数据返回错误！\r\n\r\n") + reply;
  }
};

TEST_F(ParseReplyTest, EnvelopeTable) {
  const Json dataObject = Json::parse(R"({"memberid":123456789,"mmNick":"测试账号"})");
  const Json notOk = Json::parse(R"({"ok":false})");
  struct Case {
    std::string ok, data;
    bool reportErrors;
    std::optional<Json> expected;  // nullopt: the whole envelope
    bool reported;
  };
  // A true ok hands out data alone, except that an array brings the whole envelope. When data is
  // missing the result is an empty object, and reportErrors decides whether that is reported. The
  // other values of ok give {"ok":false} and a report even with reportErrors off.
  const Case cases[] = {
      {"true", "array", true, std::nullopt, false},
      {"true", "object", true, dataObject, false},
      {"true", "null", true, Json(nullptr), false},
      {"true", "missing", false, Json::object(), false},
      {"true", "missing", true, Json::object(), true},
      {"false", "object", false, notOk, true},
      {"false", "array", true, notOk, true},
      {"missing", "object", false, notOk, true},
      {"yes", "object", false, notOk, true},  // "ok" as text is not the boolean true
  };
  for (const Case& c : cases) {
    SCOPED_TRACE("ok=" + c.ok + " data=" + c.data + (c.reportErrors ? " reportErrors" : ""));
    crashes_.reports.clear();
    std::string reply = Envelope(c.ok, c.data);
    Json result = ParseReply(context_, reply, c.reportErrors);
    if (c.expected) {
      EXPECT_EQ(result, *c.expected);
    } else {
      // The reply is ANSI text, so it goes back to UTF-8 before it is parsed for the comparison.
      EXPECT_EQ(result, *ReadJson(AnsiToUtf8Text(reply)));
      EXPECT_TRUE(result["data"].is_array());
    }
    if (c.reported) {
      // ASSERT ends the test on a wrong count, because reports[0] of an empty vector must not be
      // read.
      ASSERT_EQ(crashes_.reports.size(), 1u);
      EXPECT_EQ(crashes_.reports[0].exception, GenJsonError(reply));
      EXPECT_EQ(crashes_.reports[0].object, kApplicationObject);
    } else {
      EXPECT_TRUE(crashes_.reports.empty());
    }
  }
}

TEST_F(ParseReplyTest, TextMembersComeBackAsTheyWereSent) {
  Json data = ParseReply(context_, Envelope("true", "object"), true);
  EXPECT_EQ(JsonText(data, "mmNick"), Ansi("测试账号"));
  EXPECT_EQ(JsonInt64(data, "memberid"), 123456789);
}

TEST_F(ParseReplyTest, AnUnparsableReplyGivesAnEmptyObjectAndNoReport) {
  // An empty reply, an HTML page and JSON cut off inside the literal true. reportErrors is on, so
  // the missing report is not owed to the flag.
  for (const std::string text : {"", "<html>登录</html>", "{\"ok\":tru"}) {
    EXPECT_EQ(ParseReply(context_, Ansi(text), true), Json::object()) << text;
  }
  EXPECT_TRUE(crashes_.reports.empty());
}

TEST_F(ParseReplyTest, TheEmptyReplyOfASessionEndIsNoReport) {
  Sim().Scenario("session-ended");
  std::string reply =
      PlatformRequest(client_, Url("publisher", "/common/envelope.json?ok=true"), "", "");
  EXPECT_EQ(reply, "");
  EXPECT_EQ(ParseReply(context_, reply, true), Json::object());
  EXPECT_TRUE(crashes_.reports.empty());
}

// JSON callers read the reply's bytes: the same values as through the ANSI text, and a reply with
// bytes that are not UTF-8 is read with "?" in their place, as the ANSI text had them.
TEST_F(ParseReplyTest, TheBytesOfAReplyReadAsItsAnsiText) {
  const std::string bytes = PlatformRequestBytes(
      client_, Url("publisher", "/common/envelope.json?ok=true&data=object"), "", "");
  EXPECT_EQ(Utf8ToAnsiText(bytes), Envelope("true", "object"));
  EXPECT_EQ(JsonText(ParseReplyBytes(context_, bytes, true), "mmNick"), Ansi("测试账号"));

  // \xFF occurs nowhere in UTF-8, and \xC3 opens a two-byte sequence that the quote after it does
  // not continue.
  const std::string replies[] = {"{\"ok\":true,\"data\":{\"n\":\"测\xFF试😀\"}}",
                                 "{\"ok\":true,\"data\":[1,\"\xC3\"]}", "<html>\xFE</html>", ""};
  for (const std::string& reply : replies) {
    SCOPED_TRACE(reply);
    EXPECT_EQ(ParseReplyBytes(context_, reply, true),
              ParseReply(context_, Utf8ToAnsiText(reply), true));
  }
  EXPECT_EQ(JsonText(ParseReplyBytes(context_, replies[0], true), "n"), Ansi("测?试😀"));
  EXPECT_TRUE(crashes_.reports.empty());
}

}  // namespace
}  // namespace ravonde::testing
