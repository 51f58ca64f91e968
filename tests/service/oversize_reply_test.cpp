// A service reply that never ends is refused at the channel's cap, like a network failure.
#include <string>

#include "base/codepage.h"
#include "channel_fixture.h"
#include "support/oversize_server.h"

namespace ravonde::testing {
namespace {

using OversizeServiceReplyTest = ChannelFixture;

// CallService still hands back a reply object when the transfer fails, so the failure is read from
// its result and message members, not from an empty optional.
TEST_F(OversizeServiceReplyTest, AnEndlessReplyIsANetErrorNamingTheCap) {
  OversizeServer server([](const std::string&) { return "HTTP/1.1 200 OK"; });
  PointAt(server.host());
  std::optional<Json> reply = CallService(context, "item", "{}");
  ASSERT_TRUE(reply);
  EXPECT_EQ((*reply)["result"], false);
  // The cap in the text is 8 * 1024 * 1024 = 8388608 bytes, written out in full.
  EXPECT_EQ(JsonText(*reply, "message"), "Net error - the reply is larger than 8388608 bytes");
  const std::vector<RecordedBox> shown = boxes.Boxes();
  ASSERT_EQ(shown.size(), 1u);
  EXPECT_EQ(shown[0].text, Ansi("与服务器") + server.host() + Ansi("交互失败！") +
                               "\r\n\r\nCommand: item\r\nError: the reply is larger than "
                               "8388608 bytes");
  // Exactly one POST is expected; a client that tried again after hitting the cap would leave a
  // second entry here.
  EXPECT_EQ(server.Methods(), std::vector<std::string>{"POST"});
}

}  // namespace
}  // namespace ravonde::testing
