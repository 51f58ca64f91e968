// Promotion links and Taobao tokens from the service: the real ravonde-service for what it
// answers, a recording server for the exact requests and for replies it never sends.
#include <string>
#include <vector>

#include "account_fixture.h"
#include "base/build_settings.h"
#include "base/codepage.h"
#include "service/cipher.h"
#include "service/service_channel.h"
#include "service/service_commands.h"
#include "service/service_session.h"
#include "support/scripted_server.h"

namespace ravonde::testing {
namespace {

// Exercises the client's promotion link and Taobao token calls, from the conversion token in
// session_.Service through authorisation to the fields of TLink. Some tests sign the demo account
// in and use the fixture's service; others put a RecordingService in its place, which changes the
// service address in the shared settings, encrypts scripted replies and decrypts the requests.
// ViperToken asks the service directly, so a test can start with a valid token and no capture. The
// counts of taobaoCaptures and crash reports tell a renewed token, a refusal and a reply without a
// link apart.
class PromotionLinkTest : public AccountTest {
 protected:
  // The conversion token of a service sign-in of the demo account.
  std::string ViperToken() {
    // The request carries the client's member id, so SignIn has to come first.
    std::optional<Json> reply =
        CallService(context_, service_command::kViper, ViperRequest(client_.User.MemberId, "demo"));
    // EXPECT records a missing reply and goes on, so the return below still has to test before it
    // reads.
    EXPECT_TRUE(reply);
    return reply ? ReadViperReply(*reply).tbToken : std::string();
  }
  static int64_t Item(bool promotable = true) {
    return CatalogueProduct(promotable)["id"].get<int64_t>();
  }
  // The demo account's promotion id for site 44, ad zone 33.
  static std::string Pid() { return "pid=" + PromotionId(123456789, 44, 33); }
};

// The channel pointed at a server that answers every command with the scripted replies in turn
// (the last one again and again) and records the requests.
class RecordingService {
 public:
  // Only the host is changed. The key stays the one in the settings, so the channel and this
  // server encrypt and decrypt alike. The settings are held by reference and must outlive this
  // object.
  RecordingService(BuildSettings& settings, std::vector<std::string> replies)
      : settings_(settings),
        replies_(std::move(replies)),
        server_([this](const ScriptedServer::Request&) {
          // With three replies, five requests get the entries 0, 1, 2, 2 and 2. The list must not
          // be empty: size() - 1 would wrap around and the index would run past its end.
          std::string reply = replies_[std::min(next_++, replies_.size() - 1)];
          return ScriptedServer::Reply{200, EncryptText(reply, settings_.serviceKey)};
        }),
        saved_(settings) {
    settings_.serviceHost = server_.host();
  }
  ~RecordingService() { settings_ = saved_; }

  // Each request's command (the last path segment) and its JSON.
  std::vector<std::pair<std::string, Json>> Requests() {
    std::vector<std::pair<std::string, Json>> requests;
    for (const ScriptedServer::Request& r : server_.Requests()) {
      // A body that cannot be decrypted or parsed becomes a null value and keeps its place, so the
      // number of entries still equals the number of requests.
      std::optional<std::string> plain = DecryptText(r.body, settings_.serviceKey);
      requests.emplace_back(r.path.substr(r.path.rfind('/') + 1),
                            ReadJson(plain.value_or("")).value_or(Json()));
    }
    return requests;
  }

 private:
  BuildSettings& settings_;
  std::vector<std::string> replies_;
  size_t next_ = 0;
  // The handler uses replies_ and next_. Members are built in order of declaration and destroyed
  // in reverse, so both must stand before the server to exist as long as it does.
  ScriptedServer server_;
  // Copied in the initialiser list, before the constructor's body overwrites the host; the
  // destructor puts this copy back.
  BuildSettings saved_;
};

TEST_F(PromotionLinkTest, LinkAndRateOfTheUsersSiteAndAdZone) {
  ASSERT_NO_FATAL_FAILURE(SignIn());
  session_.Service.TbToken = ViperToken();
  const Json& product = CatalogueProduct(true);
  // The fields start with old values, so the checks below show that the call clears or replaces
  // them.
  TLink link{"click", "short", "token", "old", Currency::FromInteger(9)};

  client_.GetPromotionLink(44, 33, link, product["id"].get<int64_t>());

  EXPECT_NE(link.url.find(Pid()), std::string::npos) << link.url;
  EXPECT_EQ(link.rate, JsonCurrency(product["rate"]));
  EXPECT_EQ(link.clickUrl, "");
  EXPECT_EQ(link.shortLinkUrl, "");
  EXPECT_EQ(link.taoToken, "");
  EXPECT_EQ(capture_->taobaoCaptures, 0) << "a valid token needs no authorisation";
}

TEST_F(PromotionLinkTest, MissingItemSiteOrZoneAsksNothing) {
  struct Case {
    int32_t site, zone;
    int64_t item;
  };
  RecordingService service(settings_, {R"({"result":true,"url":"https://x/","rate":1})"});
  session_.Service.TbToken = "token";
  // Each row spoils one value and leaves the others usable. The scripted reply would bring a link,
  // so an empty url also shows that nothing was asked.
  for (const Case& c : {Case{44, 33, 0}, Case{44, 33, -7}, Case{0, 33, 5}, Case{44, 0, 5}}) {
    SCOPED_TRACE(std::to_string(c.site) + "/" + std::to_string(c.zone) + "/" +
                 std::to_string(c.item));
    TLink link{"click", "short", "token", "old", Currency::FromInteger(9)};
    client_.GetPromotionLink(c.site, c.zone, link, c.item);
    EXPECT_EQ(link.url, "");
    EXPECT_EQ(link.clickUrl, "");
    EXPECT_EQ(link.taoToken, "");
    EXPECT_EQ(link.rate, Currency{});
  }
  TLink link{"click", "short", "token", "old", Currency::FromInteger(9)};
  // Site and zone are usable here, so it is the address that leads to the cleared link.
  client_.ConvertUrl("https://example.com/a", 44, 33, link);
  EXPECT_EQ(link.clickUrl + link.shortLinkUrl + link.taoToken + link.url, "");

  EXPECT_TRUE(service.Requests().empty());
  EXPECT_EQ(capture_->taobaoCaptures, 0);
}

TEST_F(PromotionLinkTest, NoTokenAuthorisesFirstAndKeepsThePublisherSession) {
  ASSERT_NO_FATAL_FAILURE(SignIn());
  const std::string publisherCookie = client_.User.Cookie;
  TLink link;

  client_.GetPromotionLink(44, 33, link, Item());

  EXPECT_NE(link.url.find(Pid()), std::string::npos) << link.url;
  EXPECT_EQ(capture_->taobaoCaptures, 1);
  EXPECT_NE(client_.User.TaobaoCookie.find("unb=123456789; "), std::string::npos);
  EXPECT_FALSE(session_.Service.TbToken.empty());
  EXPECT_TRUE(client_.User.SignedIn);
  // The Taobao capture fills a cookie of its own and must leave the publisher's untouched.
  EXPECT_EQ(client_.User.Cookie, publisherCookie);
}

TEST_F(PromotionLinkTest, RefusedTokenIsRenewedAndAskedForAgain) {
  ASSERT_NO_FATAL_FAILURE(SignIn());
  // Code 27 for an expired token, 15 for one the service never issued.
  for (bool expired : {true, false}) {
    SCOPED_TRACE(expired ? "27" : "15");
    capture_->taobaoCaptures = 0;
    std::string refused = "never-issued";
    if (expired) {
      refused = ViperToken();
      // The token has to be issued before it can expire; a text the service never issued brings
      // the other code.
      Service().Operator({"expire-token", refused});
    }
    session_.Service.TbToken = refused;
    TLink link;

    client_.GetPromotionLink(44, 33, link, Item());

    EXPECT_EQ(capture_->taobaoCaptures, 1);
    EXPECT_FALSE(session_.Service.TbToken.empty());
    EXPECT_NE(session_.Service.TbToken, refused);
    // The refused token is still refused: only a request with the new one brings a link.
    EXPECT_NE(link.url.find(Pid()), std::string::npos) << link.url;
  }
}

TEST_F(PromotionLinkTest, ClosedAuthorisationGivesNoLink) {
  ASSERT_NO_FATAL_FAILURE(SignIn());
  capture_->closed = true;
  // The empty token leads to authorisation before a link is asked for, the unknown one after its
  // refusal. Each round makes one capture, 2 in all, and the refused token is dropped as well.
  for (std::string token : {"", "never-issued"}) {
    SCOPED_TRACE(token);
    session_.Service.TbToken = token;
    TLink link;
    client_.GetPromotionLink(44, 33, link, Item());
    EXPECT_EQ(link.url, "");
    EXPECT_EQ(session_.Service.TbToken, "");
  }
  EXPECT_EQ(capture_->taobaoCaptures, 2);
  EXPECT_TRUE(crashes_.reports.empty());
}

TEST_F(PromotionLinkTest, AnotherRefusalIsAFatalStepWithTheServicesMessage) {
  ASSERT_NO_FATAL_FAILURE(SignIn());
  session_.Service.TbToken = ViperToken();
  TLink link;

  // The token is valid and the product is not promotable, so the refusal has nothing to do with
  // the token: it is reported once and no authorisation starts.
  client_.GetPromotionLink(44, 33, link, Item(false));

  EXPECT_EQ(link.url, "");
  ASSERT_EQ(crashes_.reports.size(), 1u);
  EXPECT_EQ(crashes_.reports[0].exception, "[genURL] " + Ansi("该商品暂不参加推广"));
  EXPECT_EQ(capture_->taobaoCaptures, 0);
}

TEST_F(PromotionLinkTest, RequestsCarryTheItemAsTextAndAReplyWithoutRateGivesZero) {
  RecordingService service(settings_, {R"({"result":true,"url":"https://s.click.example/t?e=1"})"});
  session_.Service.TbToken = "tok";
  TLink link{"", "", "", "", Currency::FromInteger(3)};

  // The item is 2^53 + 1, which a double rounds to 9007199254740992. Sent as text it keeps its
  // last digit.
  client_.GetPromotionLink(44, 33, link, 9007199254740993);

  EXPECT_EQ(link.url, "https://s.click.example/t?e=1");
  EXPECT_EQ(link.rate, Currency{});
  auto requests = service.Requests();
  ASSERT_EQ(requests.size(), 1u);
  EXPECT_EQ(requests[0].first, "conv");
  // Comparing the dumped text also fixes the order of the members and the quotes around the ids.
  EXPECT_EQ(requests[0].second.dump(),
            R"({"token":"tok","item":"9007199254740993","zone":"33","site":"44"})");
}

TEST_F(PromotionLinkTest, RepliesWithoutLinkOrCodeAreAskedThreeTimes) {
  // No url and no code, an empty url, and a channel failure's refusal object.
  RecordingService service(settings_, {R"({"result":true})", R"({"result":true,"url":"","rate":5})",
                                       R"({"result":false,"message":"busy"})"});
  session_.Service.TbToken = "tok";
  TLink link;

  client_.GetPromotionLink(44, 33, link, 42);

  EXPECT_EQ(link.url, "");
  EXPECT_EQ(link.rate, Currency{});
  // Each of the three replies uses up one try. Had the empty url of the second been taken for a
  // link, the count would have stopped at 2.
  EXPECT_EQ(service.Requests().size(), 3u);
  EXPECT_EQ(capture_->taobaoCaptures, 0);
  EXPECT_TRUE(crashes_.reports.empty());
}

TEST_F(PromotionLinkTest, TaoTokenOfALinkWithTheMemberIdAsNumber) {
  ASSERT_NO_FATAL_FAILURE(SignIn());
  std::string token = client_.GetTaoToken("https://s.click.taobao.com/t?e=1", Ansi("好物推荐"), "");
  std::string utf8 = AnsiToUtf8Text(token);
  // The sign ￥ takes 3 bytes in UTF-8, so a size above 6 means that something stands between the
  // two.
  EXPECT_TRUE(utf8.starts_with("￥") && utf8.ends_with("￥") && utf8.size() > 6) << utf8;
  // The service refuses what is no web address: no token.
  EXPECT_EQ(client_.GetTaoToken("not a link", "t", ""), "");

  // The sign-in above ran while the settings still named the fixture's service. Its member id is
  // the uid expected below.
  RecordingService service(settings_,
                           {R"({"result":true,"taoToken":"￥AbC￥"})", R"({"result":true})"});
  EXPECT_EQ(client_.GetTaoToken("https://a/", Ansi("标题"), "https://a/p.jpg"), Ansi("￥AbC￥"));
  EXPECT_EQ(client_.GetTaoToken("https://a/", "t", ""), "");
  auto requests = service.Requests();
  ASSERT_EQ(requests.size(), 2u);
  EXPECT_EQ(requests[0].first, "taoToken");
  EXPECT_EQ(requests[0].second.dump(),
            R"({"url":"https://a/","title":"标题","icon":"https://a/p.jpg","uid":123456789})");
}

}  // namespace
}  // namespace ravonde::testing
