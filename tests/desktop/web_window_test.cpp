/*
 * Checks the notice window against a local service: how it closes, what size and title it has, and
 * where its links go. ShowWebWindow blocks until the window ends, so each test first queues a
 * Script with Start and then calls it; the steps run inside its event loop. They click links in
 * the page through RunJavaScript and copy what they see into locals, which the test compares after
 * the call. The script's failure is checked too, for a step that timed out would otherwise show
 * only as a wrong value.
 */
#include "ui/web_window.h"

#include <gtest/gtest.h>

#include <QElapsedTimer>
#include <memory>

#include "base/build_settings.h"
#include "platform/fake/recording_shell.h"
#include "test_servers.h"
#include "ui/web_page.h"
#include "ui_driver.h"

namespace ravonde {
namespace {

using testing::Click;
using testing::DesktopEnvironment;
using testing::FindWindow;
using testing::PageReady;
using testing::RunJavaScript;
using testing::Script;
using testing::Watchdog;

TForm_webwin* WebWin() {
  return qobject_cast<TForm_webwin*>(FindWindow("TForm_webwin"));
}

bool NoticeShown() {
  TForm_webwin* form = WebWin();
  return form != nullptr && form->wbWelcome->isVisible() && PageReady(form->page, "/notice");
}

// A condition that holds once ms have passed since it was first asked.
std::function<bool()> After(int ms) {
  // The clock is shared, because std::function may be copied and each copy must measure from the
  // same first call. That call starts the clock and gives false, so a step using After(1500) waits
  // at least 1.5 seconds from when it is first polled.
  return [clock = std::make_shared<QElapsedTimer>(), ms]() mutable {
    if (!clock->isValid()) clock->start();
    return clock->elapsed() > ms;
  };
}

class WebWindowTest : public ::testing::Test {
 protected:
  std::string Notice() {
    return "http://" + env_.Settings().serviceHost + "/" + env_.Settings().programVersion +
           "/notice";
  }
  // Declared before the environment, so its limit also covers starting and stopping the service.
  Watchdog watchdog_{240};
  DesktopEnvironment env_{false};
  RecordingShell shell_;
};

TEST_F(WebWindowTest, CloseCommandEndsTheWindowWithItsDocument) {
  struct Case {
    const char* link;
    bool result;
  };
  // Both links end the window; only the result tells them apart.
  for (const Case& c : {Case{"agree", true}, Case{"decline", false}}) {
    SCOPED_TRACE(c.link);
    Script script;
    script.Then("the notice page", NoticeShown, [&] {
      RunJavaScript(WebWin()->page,
                    QString("document.getElementById('%1').click(); 1").arg(c.link));
    });
    script.Start();
    EXPECT_EQ(ShowWebWindow(shell_, Notice(), 450, 260), c.result);
    EXPECT_EQ(script.Failure(), "");
  }
}

TEST_F(WebWindowTest, WindowSizeTitleAndOtherCommands) {
  QSize size;
  QString titleAfterLoad, titleLater, captionLater;
  bool stayedOpen = false;
  Script script;
  script
      .Then("the notice page", NoticeShown,
            [&] {
              size = WebWin()->size();
              titleAfterLoad = WebWin()->LabelTitle->text();
              // A later title and a command of another host change nothing.
              RunJavaScript(WebWin()->page,
                            "document.title = '另一个标题';"
                            "var a = document.createElement('a'); a.href = 'kavelo://other/ok';"
                            "document.body.appendChild(a); a.click(); 1");
            })
      .Then("a while", After(1500), [&] {
        stayedOpen = WebWin() != nullptr && PageReady(WebWin()->page, "/notice");
        titleLater = WebWin()->LabelTitle->text();
        captionLater = WebWin()->windowTitle();
        Click(WebWin()->ImageEx1);
      });
  script.Start();

  EXPECT_FALSE(ShowWebWindow(shell_, Notice(), 450, 260)) << "the close icon gives false";

  EXPECT_EQ(script.Failure(), "");
  // 450 by 260 was asked for; the window is 2 pixels wider and 46 higher.
  EXPECT_EQ(size, QSize(452, 306));
  EXPECT_EQ(titleAfterLoad, QStringLiteral("Ravonde公告"));
  EXPECT_TRUE(stayedOpen);
  EXPECT_EQ(titleLater, QStringLiteral("Ravonde公告"));
  EXPECT_EQ(captionLater, QStringLiteral("Ravonde公告"));
}

TEST_F(WebWindowTest, NewWindowsGoToTheDefaultBrowser) {
  bool keptPage = false;
  Script script;
  script
      .Then("the notice page", NoticeShown,
            [&] {
              RunJavaScript(WebWin()->page,
                            "var a = document.createElement('a'); a.target = '_blank';"
                            "a.href = 'https://example.test/offer?id=1'; a.textContent = 'x';"
                            "document.body.appendChild(a); a.click(); 1");
            })
      .Then(
          "the address handed over", [&] { return !shell_.opened.empty(); },
          [&] {
            // The click must leave the window's own page where it was; the agree link then closes
            // the window with true.
            keptPage = PageReady(WebWin()->page, "/notice");
            RunJavaScript(WebWin()->page, "document.getElementById('agree').click(); 1");
          });
  script.Start();

  EXPECT_TRUE(ShowWebWindow(shell_, Notice(), 400, 300));

  EXPECT_EQ(script.Failure(), "");
  EXPECT_TRUE(keptPage);
  // Exactly one, so the link is not handed over twice.
  ASSERT_EQ(shell_.opened.size(), 1u);
  EXPECT_EQ(shell_.opened[0], "https://example.test/offer?id=1");
}

}  // namespace
}  // namespace ravonde
