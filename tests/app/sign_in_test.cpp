/*
 * Runs the sign-in flow against the test servers and checks the calls it makes on its view, in
 * order, and what it leaves in the session. RecordingView turns these calls into texts in events,
 * so a test can compare a whole run, or its tail, with plain strings. The service's answer is set
 * beforehand through Account, an operator command on a service that outlives the single test;
 * SetUp therefore puts the account back to allowed and without a notice. The last test runs the
 * command-line program instead, which goes through the same account check.
 */
#include "app/sign_in.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "alimama/account_fixture.h"
#include "alimama/alimama.h"
#include "app/session.h"
#include "base/build_settings.h"
#include "base/codepage.h"
#include "service/service_channel.h"
#include "store/good_coupons.h"
#include "support/run_cli.h"
#include "support/temp_dir.h"

namespace ravonde::testing {
namespace {

namespace fs = std::filesystem;

// Kept as text because it serves as a command argument, a file name and part of the notice
// address; numeric ids are turned into text before they are compared with it.
constexpr const char* kDemoMember = "123456789";

// Everything the flow tells its view, in order, UTF-8.
class RecordingView : public SignInView {
 public:
  void Begin() override { events.push_back("begin"); }
  void SetStep(const std::string& text) override {
    // The flow passes ANSI text; converting it here lets the expected lists be UTF-8 literals.
    events.push_back("step " + AnsiToUtf8Text(text));
  }
  void ShowSteps() override { events.push_back("show steps"); }
  void BackToWelcome() override { events.push_back("welcome"); }
  bool ConfirmNotice(const std::string& url, int width, int height) override {
    // The size goes into events, but the address is kept apart, since the tests look for only a
    // part of it.
    events.push_back("notice " + std::to_string(width) + "x" + std::to_string(height));
    noticeUrl = url;
    return confirmNotice;
  }
  void CloseAfter(int milliseconds) override {
    events.push_back("close after " + std::to_string(milliseconds));
  }
  void SetTitle(const std::string& title) override {
    events.push_back("title " + AnsiToUtf8Text(title));
  }
  void SignedIn() override { events.push_back("signed in"); }

  // The answer to a notice; a test that wants it confirmed must set this before the run.
  bool confirmNotice = false;
  std::string noticeUrl;
  std::vector<std::string> events;
};

// The account tests' servers, a program folder of its own and the platform client in the
// session, where the sign-in finds it.
class SignInFlowTest : public AccountTest {
 protected:
  void SetUp() override {
    AccountTest::SetUp();
    settings_.programFolder = folder_.folder();
    // A successful sign-in is expected to leave the member's .udb file in this folder.
    fs::create_directories(folder_.path() / "Data");
    session_.Alimama = std::make_unique<TAlimama>(context_);
    // The service keeps its accounts for the whole suite.
    Account({"--allow", "--no-notice"});
  }
  // Runs the operator command "account 123456789" with the options after it, for example --allow
  // --no-notice.
  static void Account(const std::vector<std::string>& options) {
    std::vector<std::string> args = {"account", kDemoMember};
    args.insert(args.end(), options.begin(), options.end());
    Service().Operator(args);
  }
  // Reads the token from the service's own account rows. An empty result means that the member has
  // no row or that the row has no token.
  static std::string StoredToken() {
    for (const Json& row : Service().OperatorRows({"accounts"})) {
      if (std::to_string(row.value("id", 0)) == kDemoMember) return row.value("token", "");
    }
    return {};
  }
  // Nothing of the member reached the session.
  void ExpectNothingOfTheMember() {
    EXPECT_EQ(session_.Service.Token, "");
    EXPECT_EQ(session_.Member.Library(), nullptr);
    EXPECT_EQ(session_.GoodCoupons, nullptr);
  }

  TempDir folder_;
  RecordingView view_;
};

TEST_F(SignInFlowTest, DemoAccountSignsInWithEveryStepInOrder) {
  EXPECT_EQ(ravonde::SignIn(view_, context_, 1), SignInEnd::kSignedIn);

  TAlimamaUser& user = session_.Alimama->User;
  // Both checks end the test at once, because the expected title below is built from the nickname.
  ASSERT_EQ(std::to_string(user.MemberId), kDemoMember);
  ASSERT_FALSE(user.MmNick.empty());
  // The whole list is compared, so a missing, extra or swapped call fails. The title is set only
  // after the last step, and the window is told to close before SignedIn is called.
  EXPECT_EQ(view_.events, (std::vector<std::string>{
                              "begin", "step 正在登录...", "show steps", "step 验证您的账户...",
                              "step 获取交易信息...", "step 初始化数据库信息...",
                              "step 载入用户配置...", "step 获取渠道信息...", "step 请稍候...",
                              "title " + AnsiToUtf8Text(user.MmNick) + "-Ravonde",
                              "close after 3000", "signed in"}));
  EXPECT_EQ(capture_->publisherKinds, std::vector<int>{1});
  EXPECT_EQ(std::to_string(session_.Service.MemberId), kDemoMember);
  EXPECT_NE(session_.Service.Token, "");
  // Equality with the stored token matters here: one left from an earlier sign-in would also be
  // non-empty.
  EXPECT_EQ(session_.Service.Token, StoredToken()) << "the token of this sign-in";
  EXPECT_NE(session_.Service.TbToken, "");
  ASSERT_NE(session_.Member.Library(), nullptr);
  EXPECT_TRUE(fs::exists(folder_.path() / "Data" / (std::string(kDemoMember) + ".udb")));
  EXPECT_NE(session_.GoodCoupons, nullptr);
  EXPECT_TRUE(session_.Alimama->AdZones.Loaded);
}

TEST_F(SignInFlowTest, ClosedLoginWindowGoesBackToTheWelcomePage) {
  capture_->closed = true;
  EXPECT_EQ(ravonde::SignIn(view_, context_, 0), SignInEnd::kBackToWelcome);
  // The run stops before the account step, so 验证您的账户... must not appear.
  EXPECT_EQ(view_.events,
            (std::vector<std::string>{"begin", "step 正在登录...", "show steps", "welcome"}));
  ExpectNothingOfTheMember();
}

TEST_F(SignInFlowTest, TheNoticeAnswerDecidesWhetherTheSignInGoesOn) {
  struct Case {
    const char* breakOption;
    bool confirm;
    SignInEnd end;
  };
  // A confirmed notice lets the sign-in go on. A declined one ends it for "unset" and "yes", and
  // only "no" lets it continue.
  for (const Case& c :
       {Case{"unset", true, SignInEnd::kSignedIn}, Case{"no", false, SignInEnd::kSignedIn},
        Case{"unset", false, SignInEnd::kBackToWelcome},
        Case{"yes", false, SignInEnd::kBackToWelcome}}) {
    SCOPED_TRACE(std::string(c.breakOption) + (c.confirm ? " confirmed" : " declined"));
    // Each case has its own session, client and view, so a token or library from an earlier
    // success cannot reach the checks of a declined case.
    Session session;
    const Context context = MakeContext(session, settings_, ui_, boxes_, crashes_, *capture_,
                                        clipboard_, shell_, desktop_);
    session.Alimama = std::make_unique<TAlimama>(context);
    RecordingView view;
    view.confirmNotice = c.confirm;
    Account({"--notice", "420x280", "--notice-break", c.breakOption});

    EXPECT_EQ(ravonde::SignIn(view, context, 1), c.end);
    // Keeps the indexes 3 and 4 below in range.
    ASSERT_GE(view.events.size(), 5u);
    EXPECT_EQ(view.events[3], "step 验证您的账户...");
    EXPECT_EQ(view.events[4], "notice 420x280");
    EXPECT_NE(view.noticeUrl.find("/notice?id=" + std::string(kDemoMember)), std::string::npos)
        << view.noticeUrl;
    if (c.end == SignInEnd::kSignedIn) {
      EXPECT_EQ(view.events.back(), "signed in");
      EXPECT_EQ(session.Service.Token, StoredToken());
    } else {
      // Begin, the login step, show steps, the account step, the notice and welcome make six, so
      // no further step ran after the refusal to confirm.
      EXPECT_EQ(view.events.size(), 6u);
      EXPECT_EQ(view.events.back(), "welcome");
      EXPECT_EQ(session.Service.Token, "");
      EXPECT_EQ(session.Member.Library(), nullptr);
    }
  }
}

TEST_F(SignInFlowTest, RefusalShowsTheMessageAndClosesAfterTenSeconds) {
  struct Case {
    const char* name;
    bool refused;  // else the service is out of reach
  };
  for (const Case& c : {Case{"refused account", true}, Case{"unreachable service", false}}) {
    SCOPED_TRACE(c.name);
    RecordingView view;
    if (c.refused) {
      Account({"--refuse", "该账户已停用，请联系客服"});
    } else {
      // This changes the fixture's settings for the rest of the test, so the unreachable case has
      // to stay last.
      settings_.serviceHost = "127.0.0.1:1";
    }

    EXPECT_EQ(ravonde::SignIn(view, context_, 1), SignInEnd::kRefused);
    ASSERT_GE(view.events.size(), 3u);
    // The message is the step just before the closing call, hence the second entry from the end.
    const std::string& message = view.events[view.events.size() - 2];
    if (c.refused) {
      EXPECT_EQ(message, "step 该账户已停用，请联系客服");
    } else {
      EXPECT_EQ(message.rfind("step Net error - ", 0), 0u) << message;
      EXPECT_FALSE(boxes_.shown.empty()) << "the channel's error box";
    }
    EXPECT_EQ(view.events.back(), "close after 10000");
    ExpectNothingOfTheMember();
    // Lifts the refusal again, as the service would keep it for whatever runs next.
    Account({"--allow"});
  }
}

// convert signs in with the service through the same account check.
TEST_F(SignInFlowTest, ConvertSignsInThroughTheAccountCheck) {
  // The program started by RunCli takes its settings from the file named here, so the variable
  // must be set before the first run; it is removed after the last.
  setenv("RAVONDE_SETTINGS", CliSettingsFile().c_str(), 1);
  struct Case {
    std::vector<std::string> account;
    std::vector<std::string> options;
    std::string error;  // on standard error; the conversion itself fails without an ad zone
  };
  // The account options build on the rows before, so the order matters: --allow in the second row
  // lifts the refusal of the first, and --no-notice in the last ends the notice of the third. The
  // last two rows pass the account check and fail later, at the missing ad zone.
  const std::vector<Case> cases = {
      {{"--refuse", "该账户已停用"}, {}, "the service refused the account: 该账户已停用"},
      {{"--allow", "--notice", "420x280", "--notice-break", "unset"},
       {},
       "the service's notice was declined"},
      {{"--notice", "420x280", "--notice-break", "unset"},
       {"--agree-notice"},
       "您尚未设置推广渠道。"},
      {{"--no-notice"}, {}, "您尚未设置推广渠道。"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.error);
    Account(c.account);
    std::vector<std::string> args = {"convert", "--uid", kDemoMember};
    args.insert(args.end(), c.options.begin(), c.options.end());
    CliResult result = RunCli(args, "http://a.cn/x");
    // The status is 1 in every row, so only the error text tells which stage stopped the command.
    EXPECT_EQ(result.status, 1);
    EXPECT_NE(result.err.find("验证您的账户...\n"), std::string::npos) << result.err;
    EXPECT_NE(result.err.find(c.error), std::string::npos) << result.err;
    EXPECT_EQ(result.out, "");
  }
  unsetenv("RAVONDE_SETTINGS");
}

}  // namespace
}  // namespace ravonde::testing
