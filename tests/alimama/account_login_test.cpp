// Login and authorisation with the cookies that sign-ons at the simulator set, checked against
// the simulator's context and the real service's auth.
#include <set>
#include <sstream>
#include <string>

#include "account_fixture.h"
#include "base/codepage.h"
#include "service/service_session.h"

namespace ravonde::testing {
namespace {

using AccountLoginTest = AccountTest;

// Splits a Cookie header into its pairs so that order does not matter: "a=1; b=2; " gives {"a=1",
// "b=2"}. The blank after the last semicolon is erased to nothing and skipped.
std::set<std::string> Pairs(const std::string& cookies) {
  std::set<std::string> pairs;
  std::stringstream in(cookies);
  for (std::string pair; std::getline(in, pair, ';');) {
    if (pair.starts_with(" ")) pair.erase(0, 1);
    if (!pair.empty()) pairs.insert(pair);
  }
  return pairs;
}

TEST_F(AccountLoginTest, EitherLoginKindSignsInWithEveryCookieOfTheSession) {
  for (int kind : {1, 0}) {
    SCOPED_TRACE(kind);
    // Cleared in each round, so that the second kind cannot pass on the member number left by the
    // first.
    client_.User.MemberId = 0;
    EXPECT_TRUE(client_.User.Login(kind));
    EXPECT_TRUE(client_.User.SignedIn);
    EXPECT_EQ(client_.User.MemberId, 123456789);
    EXPECT_EQ(client_.User.MmNick, Ansi("测试账号"));
    EXPECT_EQ(Pairs(client_.User.Cookie),
              (std::set<std::string>{"cookie2=s123456789", "_tb_token_=tbtok56789",
                                     "t=a1b2c3d4e5f6", "cna=cnaDemo01", "login=true"}))
        << "the last cookie too, and the HttpOnly ones";
    EXPECT_TRUE(client_.User.Cookie.ends_with("; "));
  }
  // One capture per login, in the order of the loop.
  EXPECT_EQ(capture_->publisherKinds, (std::vector<int>{1, 0}));
}

// The demo's second account, for trying a switch of accounts: its own member, nick and figures.
TEST_F(AccountLoginTest, EachDemoAccountSignsInAsItself) {
  struct Case {
    const char* user;
    int32_t member;
    const char* nick;
    const char* month;
  } cases[] = {{"demo", 123456789, "测试账号", "1234.56"},
               {"demo2", 223456789, "演示账号二", "86.40"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.user);
    // The switch happens without signing out first, so each login has to replace the member, nick
    // and figures of the one before.
    capture_->user = c.user;
    ASSERT_TRUE(client_.User.Login(1));
    EXPECT_EQ(client_.User.MemberId, c.member);
    EXPECT_EQ(client_.User.MmNick, Ansi(c.nick));
    ASSERT_TRUE(client_.User.ReloadAccount());
    EXPECT_EQ(client_.User.CurMonthTotal.ToText(), c.month);
  }
  capture_->user = "demo3";
  EXPECT_FALSE(client_.User.Login(1)) << "no other account";
}

TEST_F(AccountLoginTest, NoVerifiedSessionLeavesTheAccountSignedOut) {
  struct Case {
    const char* name;
    int kind;
    bool closed;
    const char* password;
    const char* scenario;
    bool installed;
    bool checks;  // the captured cookies go to the context check
  };
  // In the first four cases no cookies are captured, so the login has to stop before asking the
  // simulator. In the last one the sign-on succeeds and the context check turns the session down.
  const Case cases[] = {
      {"window closed", 1, true, "demo", "", true, false},
      {"wrong password: no cookies", 1, false, "wrong", "", true, false},
      {"a window on no page", 7, false, "demo", "", true, false},
      {"no login window at all", 1, false, "demo", "", false, false},
      {"context says noLogin", 0, false, "demo", "context-no-login", true, true},
  };
  // A program without sign-in windows.
  NoCookieCapture none;
  // Shares everything with the fixture's context except the capture, so the missing windows are
  // the only difference between the two clients.
  const Context windowless =
      MakeContext(session_, settings_, ui_, boxes_, crashes_, none, clipboard_, shell_, desktop_);
  TAlimama bare(windowless);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Empties the request log too, which makes the count below belong to this case alone.
    Sim().Reset();
    if (*c.scenario) Sim().Scenario(c.scenario);
    capture_->closed = c.closed;
    capture_->password = c.password;
    TAlimama& client = c.installed ? client_ : bare;
    // Signed in before: a new login starts signed out.
    client.User.SignedIn = true;
    // Leftovers of an earlier session; they must not survive the failed login.
    client.User.Cookie = DemoCookie();
    client.User.MemberId = 5;

    EXPECT_FALSE(client.User.Login(c.kind));

    EXPECT_FALSE(client.User.SignedIn);
    EXPECT_EQ(client.User.Cookie, "");
    // One request when cookies were captured, none otherwise.
    EXPECT_EQ(Publisher("/common/getUnionPubContextInfo.json").size(), c.checks ? 1u : 0u);
    // The member number is cleared by the context check, so it is asserted only where that check
    // ran.
    if (c.checks) {
      EXPECT_EQ(client.User.MemberId, 0);
    }
  }
}

TEST_F(AccountLoginTest, AuthorisationRenewsTheTokenAndKeepsThePublisherSession) {
  ASSERT_TRUE(client_.User.Login(1));
  // Kept for comparison: the authorisation signs on at the marketplace and must leave the
  // publisher's cookies alone.
  const std::string cookie = client_.User.Cookie;
  // A recognisable stale token, so that a renewal can be told from a token that was simply left in
  // place.
  session_.Service.TbToken = "old";

  client_.User.Authorize();

  EXPECT_EQ(capture_->taobaoCaptures, 1);
  // These are the marketplace host's own cookies: cookie2 starts with m here, with s in the
  // publisher session.
  EXPECT_EQ(Pairs(client_.User.TaobaoCookie),
            (std::set<std::string>{"cookie2=m123456789", "unb=123456789", "_tb_token_=mtok56789",
                                   "t=f6e5d4c3b2a1"}));
  EXPECT_FALSE(session_.Service.TbToken.empty());
  EXPECT_NE(session_.Service.TbToken, "old");
  EXPECT_TRUE(client_.User.SignedIn);
  EXPECT_EQ(client_.User.Cookie, cookie);

  // Closed without a capture: nothing is sent, the token stays.
  const std::string token = session_.Service.TbToken;
  capture_->closed = true;
  client_.User.Authorize();
  // The two results differ on purpose: the token from the earlier authorisation remains usable,
  // while the captured marketplace cookies are cleared.
  EXPECT_EQ(session_.Service.TbToken, token);
  EXPECT_EQ(client_.User.TaobaoCookie, "");
  // Covers both calls: neither the renewal nor the closed window puts up a message box.
  EXPECT_TRUE(boxes_.shown.empty());
}

}  // namespace
}  // namespace ravonde::testing
