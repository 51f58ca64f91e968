/*
 * Runs the login and authorisation windows against simulated servers and checks the cookies they
 * hand to the caller, the result they return and what they show. The call that runs a window comes
 * back only after the window is done, so each test first starts a Script, whose steps wait for a
 * condition and then act on the window. What a step sees is kept in locals of the test and
 * compared once the call has returned. The small helpers at the top build such conditions and
 * actions, and turn cookie text into a set that can be compared.
 */
#include "ui/login_window.h"

#include <gtest/gtest.h>

#include <QElapsedTimer>
#include <QMessageBox>
#include <QPushButton>
#include <QStringList>
#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <set>

#include "base/build_settings.h"
#include "test_servers.h"
#include "ui/message_box_presenter.h"
#include "ui/qt_dispatcher.h"
#include "ui/web_page.h"
#include "ui_driver.h"

namespace ravonde {
namespace {

namespace fs = std::filesystem;
using testing::FindWindow;
using testing::PageReady;
using testing::RunJavaScript;
using testing::Script;
using testing::Watchdog;

// Gives null both when no window has that name and when the window is of another type, so a
// condition can poll it before the window exists.
TLoginWindow* Window(const char* name) {
  return qobject_cast<TLoginWindow*>(FindWindow(name));
}

// The window shows a login form.
std::function<bool()> FormShown(const char* window) {
  // The lambda keeps the bare pointer, not a copy of the text, so callers pass string literals.
  // The null and ready tests stand first because the script needs a loaded page to look into.
  return [window] {
    TLoginWindow* w = Window(window);
    return w != nullptr && PageReady(w->Page) &&
           RunJavaScript(w->Page, "!!document.getElementById('login-form')").toBool();
  };
}

// Signs in on the form with the given password.
std::function<void()> SignInWith(const char* window, const char* password) {
  // Returns a callable, so that it can be a script step itself or be called at once with a second
  // pair of brackets. It does not test for a null window: it has to follow a condition such as
  // FormShown.
  return [window, password] {
    RunJavaScript(Window(window)->Page,
                  QString("document.getElementById('username').value = 'demo';"
                          "document.getElementById('password').value = '%1';"
                          "document.getElementById('login-form').submit(); 1")
                      .arg(password));
  };
}

// Turns "a=1; b=2; " into {"a=1", "b=2"}: the empty part after the last separator is dropped, and
// neither order nor repetition counts in a comparison.
std::set<std::string> Pairs(const std::string& cookies) {
  std::set<std::string> pairs;
  for (const QString& pair : QString::fromStdString(cookies).split("; ", Qt::SkipEmptyParts)) {
    pairs.insert(pair.toStdString());
  }
  return pairs;
}

// Files of a browser's cookie database anywhere below a folder.
std::vector<std::string> CookieFiles(const fs::path& folder) {
  std::vector<std::string> found;
  std::error_code error;
  // The error_code overloads keep a missing or unreadable folder from throwing; the walk then ends
  // with what it has found so far. The name has only to contain "Cookies", so a companion such as
  // "Cookies-journal" is found too.
  for (auto it = fs::recursive_directory_iterator(folder, error);
       !error && it != fs::recursive_directory_iterator(); it.increment(error)) {
    if (it->path().filename().string().find("Cookies") != std::string::npos) {
      found.push_back(it->path().string());
    }
  }
  return found;
}

// Compared as a whole set, so an extra cookie fails a test just as a missing one does.
const std::set<std::string> kPublisherCookies = {"cookie2=s123456789", "_tb_token_=tbtok56789",
                                                 "t=a1b2c3d4e5f6", "cna=cnaDemo01", "login=true"};

class LoginWindowTest : public ::testing::Test {
 protected:
  // Declared before env_, so it is constructed first and destroyed last and covers the start and
  // the end of the environment as well.
  Watchdog watchdog_{240};
  testing::DesktopEnvironment env_{true};
};

TEST_F(LoginWindowTest, EitherLoginCapturesEveryPublisherCookieInMemory) {
  for (int kind : {1, 0}) {
    SCOPED_TRACE(kind);
    QString caption;
    QSize size;
    std::string screenshot;
    Script script;
    script.Then("the login form", FormShown("LoginWindow"), [&] {
      // Caption and size are read before the sign-in is sent, because the window closes once the
      // cookies are accepted.
      caption = Window("LoginWindow")->windowTitle();
      size = Window("LoginWindow")->size();
      // Only the first round takes a picture; in the second the string stays empty and nothing is
      // printed.
      if (kind == 1) screenshot = testing::SaveScreenshot(Window("LoginWindow"), "login_window");
      SignInWith("LoginWindow", "demo")();
    });
    script.Start();
    std::vector<std::string> captured;
    bool signedIn = RunLoginWindow(env_.Settings(), QtDispatcher(), QtMessageBoxes(), kind,
                                   [&](const std::string& cookies) {
                                     captured.push_back(cookies);
                                     return true;
                                   });
    EXPECT_EQ(script.Failure(), "");
    EXPECT_TRUE(signedIn);
    EXPECT_EQ(caption, QStringLiteral("登录阿里妈妈"));
    EXPECT_EQ(size, QSize(340, 260));
    // Stops the test here on a wrong count, since captured[0] is read next.
    ASSERT_EQ(captured.size(), 1u);
    EXPECT_EQ(Pairs(captured[0]), kPublisherCookies) << captured[0];
    // For "a=1; " the size is 5 and the last "; " starts at 3, which gives 2. Without the closing
    // separator, "a=1; b=2" would give 8 - 3 = 5.
    EXPECT_EQ(captured[0].size() - captured[0].rfind("; "), 2u) << "every pair ends in \"; \"";
    if (!screenshot.empty()) std::cout << "login window screenshot: " << screenshot << "\n";
  }
  // After both rounds neither folder holds a cookie database, so the cookies reached the callback
  // without leaving such a file there.
  EXPECT_EQ(CookieFiles(std::getenv("HOME")), std::vector<std::string>());
  EXPECT_EQ(CookieFiles(env_.ProgramDir()), std::vector<std::string>());
  EXPECT_FALSE(fs::exists(fs::temp_directory_path() / "login.lock"));
  EXPECT_FALSE(fs::exists(fs::temp_directory_path() / "logined.lock"));
}

TEST_F(LoginWindowTest, AccountLimitPageAlsoCaptures) {
  // The scenario has to be set before the window runs, as it decides what the simulated platform
  // answers to the sign-in.
  env_.Platform().Scenario("login-account-limit");
  Script script;
  script.Then("the login form", FormShown("LoginWindow"), SignInWith("LoginWindow", "demo"));
  script.Start();
  std::string captured;
  EXPECT_TRUE(RunLoginWindow(env_.Settings(), QtDispatcher(), QtMessageBoxes(), 0,
                             [&](const std::string& cookies) {
                               captured = cookies;
                               return true;
                             }));
  EXPECT_EQ(script.Failure(), "");
  EXPECT_EQ(Pairs(captured), kPublisherCookies);
}

TEST_F(LoginWindowTest, RefusedCheckOrClosedWindowGivesFalse) {
  // The captured session does not pass the check: the window closes all the same.
  Script refused;
  refused.Then("the login form", FormShown("LoginWindow"), SignInWith("LoginWindow", "demo"));
  refused.Start();
  // Shared by both halves of the test: it has to stay at 1 after the second window, which shows
  // that the wrong password never reached the callback.
  int calls = 0;
  EXPECT_FALSE(
      RunLoginWindow(env_.Settings(), QtDispatcher(), QtMessageBoxes(), 1, [&](const std::string&) {
        ++calls;
        return false;
      }));
  EXPECT_EQ(refused.Failure(), "");
  EXPECT_EQ(calls, 1);

  // A wrong password leaves the form; the user closes the window.
  Script closed;
  closed.Then("the login form", FormShown("LoginWindow"), SignInWith("LoginWindow", "wrong"))
      .Then(
          "the error",
          [] {
            // Submitting replaces the page, so the condition waits for the new one to be ready
            // before it looks for the error element.
            return PageReady(Window("LoginWindow")->Page) &&
                   RunJavaScript(Window("LoginWindow")->Page, "!!document.getElementById('error')")
                       .toBool();
          },
          [] { Window("LoginWindow")->reject(); });
  closed.Start();
  EXPECT_FALSE(
      RunLoginWindow(env_.Settings(), QtDispatcher(), QtMessageBoxes(), 1, [&](const std::string&) {
        ++calls;
        return true;
      }));
  EXPECT_EQ(closed.Failure(), "");
  EXPECT_EQ(calls, 1) << "nothing was captured";
}

TEST_F(LoginWindowTest, PageUpdaterShowsTheMessageAndCloses) {
  env_.Platform().Scenario("login-page-updater");
  QString message;
  QMessageBox::Icon icon = QMessageBox::NoIcon;
  Script script;
  script.Then("the login form", FormShown("LoginWindow"), SignInWith("LoginWindow", "demo"))
      .Then(
          "the message", [] { return FindWindow("MessageBox") != nullptr; },
          [&] {
            auto* box = qobject_cast<QMessageBox*>(FindWindow("MessageBox"));
            // Text and icon are copied before the click, which closes the box.
            message = box->text();
            icon = box->icon();
            EXPECT_NE(box->button(QMessageBox::Yes), nullptr);
            EXPECT_NE(box->button(QMessageBox::No), nullptr);
            box->button(QMessageBox::Yes)->click();
          });
  script.Start();
  // The callback would accept any cookies, so the false result cannot come from a refused check.
  EXPECT_FALSE(RunLoginWindow(env_.Settings(), QtDispatcher(), QtMessageBoxes(), 0,
                              [](const std::string&) { return true; }));
  EXPECT_EQ(script.Failure(), "");
  EXPECT_EQ(message, QStringLiteral("很抱歉，Windows XP 操作系统和 Internet Explorer 8.0 "
                                    "及以下版本的浏览器只能使用阿里妈妈帐号登录。"));
  EXPECT_EQ(icon, QMessageBox::Critical);
}

TEST_F(LoginWindowTest, CaptureWithoutCookiesEndsAfterTheTimeOut) {
  // The union home page reached without a session: nothing to capture.
  Script script;
  // Waits for the window only, not for the form, since the step loads another address in its
  // place.
  script.Then(
      "the window", [] { return Window("LoginWindow") != nullptr; },
      [this] {
        const std::string home = login_address::UnionHome(env_.Settings());
        Window("LoginWindow")->Browser->load(QUrl(QString::fromStdString(home)));
      });
  script.Start();
  QElapsedTimer clock;
  clock.start();
  // Starts with a text that no capture gives, so the empty string expected below proves that the
  // callback was called, and with no cookies.
  std::string captured = "none";
  EXPECT_FALSE(RunLoginWindow(env_.Settings(), QtDispatcher(), QtMessageBoxes(), 7,
                              [&](const std::string& cookies) {
                                captured = cookies;
                                return !cookies.empty();
                              }));
  EXPECT_EQ(script.Failure(), "");
  EXPECT_EQ(captured, "");
  // The clock also counts the opening of the window, so this is a lower bound only.
  EXPECT_GE(clock.elapsed(), kCookieCaptureTimeoutMs);
}

TEST_F(LoginWindowTest, AuthorisationCapturesTheMarketplaceCookies) {
  QString caption;
  QSize size;
  Script script;
  script.Then("the login form", FormShown("AuthoriseWindow"), [&] {
    caption = Window("AuthoriseWindow")->windowTitle();
    size = Window("AuthoriseWindow")->size();
    SignInWith("AuthoriseWindow", "demo")();
  });
  script.Start();
  std::string captured;
  RunAuthoriseWindow(env_.Settings(), QtDispatcher(), QtMessageBoxes(),
                     [&](const std::string& cookies) { captured = cookies; });
  EXPECT_EQ(script.Failure(), "");
  EXPECT_EQ(caption, QStringLiteral("授权"));
  EXPECT_EQ(size, QSize(360, 340));
  // Another set than the publisher's: it has "unb" but neither "cna" nor "login". The exact
  // comparison also shows that none of the publisher's values got in.
  EXPECT_EQ(Pairs(captured), (std::set<std::string>{"cookie2=m123456789", "unb=123456789",
                                                    "_tb_token_=mtok56789", "t=f6e5d4c3b2a1"}));
}

}  // namespace
}  // namespace ravonde
