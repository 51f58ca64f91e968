// Platform replies and the pages of the link walk are bounded like every body: a host that
// streams for ever fails the attempt, and the call ends after its failed attempts with nothing.
#include <gtest/gtest.h>

#include <string>

#include "links_fixture.h"
#include "support/oversize_server.h"

namespace ravonde::testing {
namespace {

using OversizeReplyTest = LinksTest;

// Over what a capped attempt takes, the sockets of one connection hold a few MiB; an attempt
// without a cap takes gigabytes before its time-out.
constexpr int64_t kSocketSlack = int64_t{16} << 20;

std::string EndlessPage(const std::string&) {
  return "HTTP/1.1 200 OK\r\nContent-Type: text/html; charset=utf-8";
}

TEST_F(OversizeReplyTest, AnEndlessPageEndsTheWalkWhereItStands) {
  OversizeServer server(EndlessPage);
  const std::string link = server.Url("/endless.htm");
  TAuction result;
  client_.ResolveLink(link, result);
  EXPECT_EQ(result.id, 0);
  EXPECT_EQ(result.landingUrl, link);
  EXPECT_EQ(server.Methods().size(), 3u);  // the failed attempts of the walk
  EXPECT_LT(server.BodyBytesSent(), 3 * ((int64_t{4} << 20) + kSocketSlack));
}

TEST_F(OversizeReplyTest, AnEndlessPlatformReplyGivesAnEmptyReply) {
  OversizeServer server(EndlessPage);
  EXPECT_EQ(PlatformRequest(client_, server.Url("/common/endless.json"), "", ""), "");
  EXPECT_EQ(server.Methods().size(), 3u);
  EXPECT_LT(server.BodyBytesSent(), 3 * ((int64_t{8} << 20) + kSocketSlack));
}

}  // namespace
}  // namespace ravonde::testing
