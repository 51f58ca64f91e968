/*
 * Signs in through the real start-up windows against local test servers. Each test queues
 * conditions and actions in a Script, starts it, and then calls RunStartupWindow, which returns
 * only when the window has closed, so the script has to be running by then. The helpers look a
 * window up by name on each call, because windows come and go during a sign-in. What the steps
 * capture by reference is checked after the return, together with the session that the sign-in
 * filled.
 */
#include "desktop/sign_in.h"

#include <gtest/gtest.h>

#include <QElapsedTimer>
#include <QMessageBox>
#include <QPushButton>
#include <QStackedWidget>
#include <QStringList>
#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <set>

#include "alimama/alimama.h"
#include "app/session.h"
#include "base/build_settings.h"
#include "base/codepage.h"
#include "desktop/application.h"
#include "desktop/startup.h"
#include "service/service_session.h"
#include "test_servers.h"
#include "ui/login_window.h"
#include "ui/main_window.h"
#include "ui/qt_text.h"
#include "ui/web_page.h"
#include "ui/web_window.h"
#include "ui/welcome_window.h"
#include "ui_driver.h"

namespace ravonde {
namespace {

namespace fs = std::filesystem;
using testing::Click;
using testing::FindWindow;
using testing::PageReady;
using testing::PumpUntil;
using testing::RunJavaScript;
using testing::Script;
using testing::Watchdog;

// The member id as text, because it goes into the operator command and into the name of the
// member's file, 123456789.udb.
constexpr const char* kDemoMember = "123456789";

// Null while the window is not open; callers that poll test for that first.
TForm_Welcome* Welcome() {
  return qobject_cast<TForm_Welcome*>(FindWindow("TForm_Welcome"));
}
// Without a window this is an empty string, so a condition comparing it with a step text is simply
// not met yet.
QString Step() {
  return Welcome() == nullptr ? QString() : Welcome()->Label1->text();
}
// The order of the tests matters: the notebook and the page may be touched only once the window is
// known to exist.
bool OnWelcomePage() {
  return Welcome() != nullptr && Welcome()->Notebook1->currentWidget()->objectName() == "welcome" &&
         PageReady(Welcome()->page, "/welcome");
}
// The window is looked up when the returned function runs, not when the script is built, since no
// window exists yet at that point. Only the pointer to the id is captured, so pass a string
// literal or something else that outlives the script.
std::function<void()> ClickLink(const char* id) {
  return [id] {
    // Not waited for: the sign-in's modal windows must not open inside this step.
    Welcome()->page->runJavaScript(QString("document.getElementById('%1').click()").arg(id));
  };
}
TLoginWindow* LoginWindow() {
  return qobject_cast<TLoginWindow*>(FindWindow("LoginWindow"));
}
// A loaded page is not enough: the window may be showing another document, so the form itself is
// looked for in the page. This makes it certain that SignInAs finds its fields.
bool LoginFormShown() {
  return LoginWindow() != nullptr && PageReady(LoginWindow()->Page) &&
         RunJavaScript(LoginWindow()->Page, "!!document.getElementById('login-form')").toBool();
}
// The name is pasted into a JavaScript string between single quotes, so it must not contain a
// quote or a backslash. The closing 1 gives the script a plain value as its result.
void SignInAs(const QString& user) {
  RunJavaScript(LoginWindow()->Page, "document.getElementById('username').value = '" + user +
                                         "';"
                                         "document.getElementById('password').value = 'demo';"
                                         "document.getElementById('login-form').submit(); 1");
}
void SignInAsDemo() {
  SignInAs("demo");
}
TForm_webwin* Notice() {
  return qobject_cast<TForm_webwin*>(FindWindow("TForm_webwin"));
}
// Waits for the web view to be visible as well as loaded, so that the answer is clicked in a
// notice the user could see.
bool NoticeShown() {
  return Notice() != nullptr && Notice()->wbWelcome->isVisible() &&
         PageReady(Notice()->page, "/notice");
}
// Unlike ClickLink, this goes through RunJavaScript, which hands back the script's result. The id
// pointer must stay valid until the step runs.
std::function<void()> ClickNotice(const char* id) {
  return [id] {
    RunJavaScript(Notice()->page, QString("document.getElementById('%1').click(); 1").arg(id));
  };
}

// Turns a cookie line into a set so that the order of the cookies does not matter: "a=1; b=2; "
// becomes {a=1, b=2}. The empty piece after a trailing separator is skipped.
std::set<std::string> Pairs(const std::string& cookies) {
  std::set<std::string> pairs;
  for (const QString& pair : QString::fromStdString(cookies).split("; ", Qt::SkipEmptyParts)) {
    pairs.insert(pair.toStdString());
  }
  return pairs;
}

// Uses the error code forms of the iterator, so a folder that cannot be opened gives an empty list
// instead of an exception, and an error on the way ends the walk with what was found so far.
std::vector<std::string> CookieFiles(const fs::path& folder) {
  std::vector<std::string> found;
  std::error_code error;
  for (auto it = fs::recursive_directory_iterator(folder, error);
       !error && it != fs::recursive_directory_iterator(); it.increment(error)) {
    // A part of the name is enough, so companions such as "Cookies-journal" are found too.
    if (it->path().filename().string().find("Cookies") != std::string::npos) {
      found.push_back(it->path().string());
    }
  }
  return found;
}

// The order of the members matters: the context is built from the session and the environment's
// settings, so it comes last. The watchdog comes first and therefore also covers the start and the
// end of the servers.
class SignInTest : public ::testing::Test {
 protected:
  // Sets up the demo account at the service before the sign-in. For example, the options
  // {"--refuse", text} are sent as: account 123456789 --refuse text.
  void Account(const std::vector<std::string>& options) {
    std::vector<std::string> args = {"account", kDemoMember};
    args.insert(args.end(), options.begin(), options.end());
    env_.Service().Operator(args);
  }

  Watchdog watchdog_{300};
  testing::DesktopEnvironment env_{true};
  Session session_;
  const Context context_ = DesktopContext(session_, env_.Settings());
};

TEST_F(SignInTest, DemoAccountReachesTheMainWindowThroughBothNotices) {
  struct Case {
    const char* breakOption;
    const char* answer;
  };
  // A confirmed notice, then a declined one that does not stop the sign-in.
  for (const Case& c : {Case{"unset", "agree"}, Case{"no", "decline"}}) {
    SCOPED_TRACE(c.answer);
    // Both passes share one fixture, so the second signs in again with the session and program
    // folder the first one left. The account is therefore set up anew for each answer.
    Account({"--notice", "420x280", "--notice-break", c.breakOption});
    QStringList steps;
    QString underLogin;
    Script script;
    script.Then("the welcome page", OnWelcomePage, ClickLink("login-alimama"))
        .Then("the login form", LoginFormShown,
              [&] {
                // What the welcome window shows around the login window.
                underLogin = Welcome()->Notebook1->currentWidget()->objectName() + " " + Step();
                testing::SaveScreenshot(Welcome(), std::string("under-login-") + c.answer);
                SignInAsDemo();
              })
        .Then("the notice", NoticeShown, ClickNotice(c.answer))
        .Then("the last step", [&] {
          if (!steps.contains(Step())) steps << Step();
          // This step has no action; reaching the text completes the script, and the window then
          // closes by itself.
          return Step() == QStringLiteral("请稍候...");
        });
    script.Start();
    EXPECT_TRUE(RunStartupWindow(context_));
    // Stops here if a step was not reached, because the lines below use the session's Alimama
    // object.
    ASSERT_EQ(script.Failure(), "");
    EXPECT_EQ(underLogin, QStringLiteral("Init 正在登录..."));

    TAlimamaUser& user = session_.Alimama->User;
    EXPECT_TRUE(user.SignedIn);
    EXPECT_EQ(std::to_string(user.MemberId), kDemoMember);
    EXPECT_FALSE(user.MmNick.empty());
    // Sets are compared, so a cookie too many fails the test just as a missing one does.
    EXPECT_EQ(Pairs(user.Cookie),
              (std::set<std::string>{"cookie2=s123456789", "_tb_token_=tbtok56789",
                                     "t=a1b2c3d4e5f6", "cna=cnaDemo01", "login=true"}))
        << "every cookie the platform set, HttpOnly ones included";
    EXPECT_FALSE(session_.Service.Token.empty());
    EXPECT_FALSE(session_.Service.TbToken.empty());
    EXPECT_TRUE(fs::exists(env_.ProgramDir() / "Data" / (std::string(kDemoMember) + ".udb")));
    EXPECT_TRUE(session_.Alimama->AdZones.Loaded);

    // Builds the main window on the objects the sign-in left in the session, which shows that they
    // are enough for it to open.
    TForm_Main form(context_, *session_.Alimama);
    form.FormCreate();
    form.show();
    EXPECT_EQ(form.windowTitle(), FromAnsi(user.MmNick) + "-Ravonde");
    // Set before close(), so that the window closes without asking the user.
    form.ForcedClose = true;
    form.close();
  }
  // Looked at after both passes, so a cookie store or lock file left by either sign-in is noticed.
  EXPECT_EQ(CookieFiles(std::getenv("HOME")), std::vector<std::string>());
  EXPECT_EQ(CookieFiles(env_.ProgramDir()), std::vector<std::string>());
  EXPECT_FALSE(fs::exists(fs::temp_directory_path() / "login.lock"));
  EXPECT_FALSE(fs::exists(fs::temp_directory_path() / "logined.lock"));
}

// The text given to the service has to come back unchanged as the step of the welcome window. The
// script never closes the window, so RunStartupWindow returning false means that it closed by
// itself.
TEST_F(SignInTest, RefusedAccountClosesAfterTenSecondsWithTheServicesMessage) {
  Account({"--refuse", "该账户已停用，请联系客服"});
  QString message;
  QElapsedTimer shown;
  Script script;
  script.Then("the welcome page", OnWelcomePage, ClickLink("login-taobao"))
      .Then("the login form", LoginFormShown, SignInAsDemo)
      .Then(
          "the refusal", [] { return Step() == QStringLiteral("该账户已停用，请联系客服"); },
          [&] { shown.start(); });
  script.Start();
  EXPECT_FALSE(RunStartupWindow(context_));
  EXPECT_EQ(script.Failure(), "");
  // The script notices the message by polling, later than it appeared when the machine is busy:
  // the bound only tells a 10-second close from an early one.
  EXPECT_GE(shown.elapsed(), 8000) << "the window closes 10 seconds after the message";
}

// Covers both ways back to the welcome page within one run of the window. With the break option
// "unset" a declined notice stops the sign-in, whereas with "no", in the test of both notices, it
// goes on.
TEST_F(SignInTest, DeclinedNoticeOrClosedLoginReturnsToTheWelcomePage) {
  Account({"--notice", "420x280", "--notice-break", "unset"});
  bool backAfterLogin = false, backAfterNotice = false;
  Script script;
  script.Then("the welcome page", OnWelcomePage, ClickLink("login-alimama"))
      .Then("the login form", LoginFormShown, [] { LoginWindow()->reject(); })
      .Then("the welcome page again", OnWelcomePage,
            [&] {
              // Read before the next click, which starts another sign-in. ClickLink only returns a
              // function, hence the second pair of parentheses on the line below.
              backAfterLogin = !Welcome()->Busy;
              ClickLink("login-alimama")();
            })
      .Then("the login form again", LoginFormShown, SignInAsDemo)
      .Then("the notice", NoticeShown, ClickNotice("decline"))
      .Then("the welcome page after the notice", OnWelcomePage, [&] {
        backAfterNotice = !Welcome()->Busy;
        // Closes the window as the user would; without it the welcome page would stay and
        // RunStartupWindow would not return.
        Click(Welcome()->ImageEx1);
      });
  script.Start();
  EXPECT_FALSE(RunStartupWindow(context_));
  EXPECT_EQ(script.Failure(), "");
  EXPECT_TRUE(backAfterLogin);
  EXPECT_TRUE(backAfterNotice);
}

TEST_F(SignInTest, UnreachableServiceShowsTheErrorThenClosesAfterTenSeconds) {
  QString box;
  Script script;
  script.Then("the welcome page", OnWelcomePage, ClickLink("login-alimama"))
      .Then("the login form", LoginFormShown,
            [this] {
              // The service goes away between the welcome page and the account check.
              env_.Settings().serviceHost = "127.0.0.1:1";
              SignInAsDemo();
            })
      .Then(
          "the error box", [] { return FindWindow("MessageBox") != nullptr; },
          [&] {
            auto* message = qobject_cast<QMessageBox*>(FindWindow("MessageBox"));
            // The text is taken before accept(), which ends the box. The sign-in shows its error
            // step only after the box is answered.
            box = message->text();
            message->accept();
          })
      .Then("the error step", [] { return Step().startsWith("Net error - "); });
  script.Start();
  // No step closes the window after the error, so this returns only once the window has closed by
  // itself.
  EXPECT_FALSE(RunStartupWindow(context_));
  EXPECT_EQ(script.Failure(), "");
  EXPECT_FALSE(box.isEmpty());
}

// The platform ends the session and the user signs in again, with the demo's second account:
// the main window stays and shows that account.
TEST_F(SignInTest, RepeatedSignInKeepsTheMainWindowForTheAccountNowSignedIn) {
  // The first sign-in only provides a main window. No account options are set, so the script has
  // no step for a notice.
  Script first;
  first.Then("the welcome page", OnWelcomePage, ClickLink("login-alimama"))
      .Then("the login form", LoginFormShown, SignInAsDemo);
  first.Start();
  ASSERT_TRUE(RunStartupWindow(context_));
  ASSERT_EQ(first.Failure(), "");

  TAlimama& alimama = *session_.Alimama;
  TForm_Main form(context_, alimama);
  // The main window calls this hook when the sign-in has ended. It opens the welcome window again,
  // so the second script can use the same helpers as the first.
  form.RunReLogin = [this] { return RunReLoginWindow(context_); };
  form.FormCreate();
  form.show();
  // A copy, because the second sign-in replaces the token in the session.
  std::string oldToken = session_.Service.Token;

  Script again;
  QString detail;
  again
      .Then("the sign-in window", OnWelcomePage,
            [&] {
              // The reason is read before the link is clicked, since the new sign-in may change
              // the labels.
              detail = Welcome()->Label2->text();
              ClickLink("login-taobao")();
            })
      .Then("the login form", LoginFormShown, [] { SignInAs("demo2"); })
      .Then("the window closed", [] { return Welcome() == nullptr; });
  again.Start();
  // Raises the event by hand in place of the platform ending the session. The second script has to
  // be running already, as it operates the window this opens.
  alimama.OnLogouted(alimama);
  // Also stops on a failed step, so that a broken script is reported at once and not after the
  // full limit.
  ASSERT_TRUE(PumpUntil([&] { return again.Done() || !again.Failure().empty(); }, 120000));
  // The condition is never true, so this handles events for the whole time and lets the main
  // window finish changing to the new account.
  PumpUntil([] { return false; }, 500);

  EXPECT_EQ(again.Failure(), "");
  EXPECT_EQ(detail, QStringLiteral("您的登录已失效"));
  EXPECT_TRUE(form.isVisible());
  EXPECT_TRUE(alimama.User.SignedIn);
  // The id of demo2; the first sign-in had 123456789, so values kept from the old account would
  // show here and in the title.
  EXPECT_EQ(alimama.User.MemberId, 223456789);
  EXPECT_EQ(form.windowTitle(), QStringLiteral("演示账号二-Ravonde"));
  EXPECT_EQ(form.Label_CurMonth->text(), "86.40");
  EXPECT_NE(session_.Service.Token, oldToken) << "the session of the new sign-in";
  form.ForcedClose = true;
  form.close();
}

}  // namespace
}  // namespace ravonde
