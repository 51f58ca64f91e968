/*
 * Checks that a fatal error is shown in the crash window and then ends the program, with a counter
 * standing in for the real ending. One test reports the failure directly and also looks for it at
 * the service; the other lets an exception escape from an event handler. Both go through Expect,
 * whose script reads and closes the window while the cause is still running.
 */
#include "ui/exception_window.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QEvent>
#include <QStringList>
#include <stdexcept>

#include "app/session.h"
#include "base/codepage.h"
#include "desktop/application.h"
#include "platform/executable_path.h"
#include "service/crash_report.h"
#include "test_servers.h"
#include "ui_driver.h"

namespace ravonde {

// An object whose events fail with an error nobody catches.
class FailingReceiver : public QObject {
  Q_OBJECT
 public:
  bool event(QEvent* event) override {
    if (event->type() == QEvent::User) throw std::runtime_error("unhandled in an event");
    return QObject::event(event);
  }
};

namespace {

using testing::Click;
using testing::FindWindow;
using testing::Script;
using testing::Watchdog;

// Null while no such window is found, since qobject_cast passes a null pointer through; the script
// polls on that.
TForm_Exception* CrashWindow() {
  return qobject_cast<TForm_Exception*>(FindWindow("TForm_Exception"));
}

class CrashWindowTest : public ::testing::Test {
 protected:
  void SetUp() override {
    presenter_.EndProgram = [this] { ++ended_; };
    static_cast<RavondeApplication*>(QCoreApplication::instance())->SetCrashContext(&context_);
  }
  void TearDown() override {
    // The application object outlives the fixture, so it must not keep a pointer to context_.
    static_cast<RavondeApplication*>(QCoreApplication::instance())->SetCrashContext(nullptr);
    presenter_.EndProgram = nullptr;
  }

  // Shows the crash window the way the program does and records what it showed.
  void Expect(const std::function<void()>& cause, const QString& object, const QString& exception) {
    QStringList lines;
    QString caption;
    QSize size;
    bool onTop = false;
    Script script;
    script.Then(
        "the crash window", [] { return CrashWindow() != nullptr; },
        [&] {
          TForm_Exception* form = CrashWindow();
          lines = form->Memo1->toPlainText().split('\n');
          caption = form->windowTitle();
          size = form->size();
          onTop = form->windowFlags().testFlag(Qt::WindowStaysOnTopHint);
          Click(form->Button1);
        });
    // Started before the cause, because nothing here runs events after cause() returns: by then
    // the window must have been read and closed.
    script.Start();
    cause();
    ASSERT_EQ(script.Failure(), "");
    EXPECT_EQ(ended_, 1) << "the program ends after the window";
    EXPECT_EQ(caption, QStringLiteral("发生异常"));
    EXPECT_EQ(size, QSize(433, 246));
    EXPECT_TRUE(onTop);
    // Compares the whole memo, so even a trailing newline would fail as a fifth, empty line.
    EXPECT_EQ(lines, QStringList({"Path: " + QString::fromStdString(ExecutablePath()), "User: 0",
                                  "Object: " + object, "Exception: " + exception}));
  }

  Watchdog watchdog_{240};
  testing::DesktopEnvironment env_{false};
  Session session_;
  QtCrashPresenter presenter_;
  // Declared after the members it is built from, as members are initialised in declaration order.
  const Context context_ = DesktopContext(session_, env_.Settings(), NativeShell(), presenter_);
  int ended_ = 0;
};

TEST_F(CrashWindowTest, FailedStepIsReportedShownAndEndsTheProgram) {
  Expect([this] { ReportFatal(context_, Ansi("信封不对"), "genJSON", kFatalError); },
         "TApplication", QStringLiteral("[genJSON] 信封不对"));
  std::string reports = env_.Service().Operator({"crash-reports", "--json"});
  EXPECT_NE(reports.find("\"user\":0"), std::string::npos) << reports;
  EXPECT_NE(reports.find("[genJSON] 信封不对"), std::string::npos) << reports;
}

TEST_F(CrashWindowTest, ErrorReachingTheEventLoopGoesToTheCrashHandler) {
  FailingReceiver receiver;
  Expect(
      [&] {
        // Posting only queues the event, which Qt then owns; the throw happens inside PumpUntil,
        // when the event is delivered.
        QCoreApplication::postEvent(&receiver, new QEvent(QEvent::User));
        testing::PumpUntil([&] { return ended_ > 0; }, 60000);
      },
      "FailingReceiver", "unhandled in an event");
}

}  // namespace
}  // namespace ravonde

#include "crash_window_test.moc"
