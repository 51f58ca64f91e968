/*
 * Tests what the start-up does before anyone signs in: a staged update, the program folders, the
 * plug-ins and the welcome page. Three of the tests run the window in this process while a Script
 * watches and operates it; one starts the built program as a child process. Both ways work on the
 * temporary program folder of the environment, which is prepared before the start and inspected
 * afterwards.
 */
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>

#include <QElapsedTimer>
#include <QLabel>
#include <QStackedWidget>
#include <QWebEngineView>
#include <chrono>
#include <filesystem>
#include <iostream>
#include <thread>

#include "app/session.h"
#include "base/build_settings.h"
#include "base/codepage.h"
#include "desktop/application.h"
#include "desktop/startup.h"
#include "test_servers.h"
#include "ui/web_page.h"
#include "ui/welcome_window.h"
#include "ui_driver.h"

namespace ravonde {
namespace {

namespace fs = std::filesystem;
using testing::Click;
using testing::DesktopEnvironment;
using testing::FindWidget;
using testing::FindWindow;
using testing::PageReady;
using testing::RunJavaScript;
using testing::Script;
using testing::Watchdog;

TForm_Welcome* Welcome() {
  return qobject_cast<TForm_Welcome*>(FindWindow("TForm_Welcome"));
}

// Empty while there is no window, so conditions can poll it from the beginning.
QString Step() {
  TForm_Welcome* form = Welcome();
  return form == nullptr ? QString() : form->Label1->text();
}

// The object name of the notebook's current page, such as "welcome", or an empty string without a
// window.
QString CurrentPage() {
  TForm_Welcome* form = Welcome();
  return form == nullptr ? QString() : form->Notebook1->currentWidget()->objectName();
}

// One existing folder is enough for false, so true means that the set-up has not begun.
bool NoProgramFolder(const fs::path& program) {
  for (const char* name : kProgramFolders) {
    if (fs::exists(program / name)) return false;
  }
  return true;
}

// A package for a newer version than the program's, staged with the right digest.
void StageUpdate(const fs::path& program) {
  fs::create_directories(program / "Update");
  // The sha256 value below is the digest of exactly these three bytes; change one and the other
  // must follow.
  testing::WriteFileBytes(program / "Update" / "package.tar", "abc");
  testing::WriteFileBytes(
      program / "Update" / "update.ini",
      "[update]\nproduct=rvnd\nversion=999.0.0\npackage=package.tar\n"
      "sha256=ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad\n");
}

// Runs without the platform simulator, as no test here signs in. The context is built from the
// session and the settings and therefore has to be declared after them.
class StartupTest : public ::testing::Test {
 protected:
  Watchdog watchdog_{240};
  DesktopEnvironment env_{false};
  Session session_;
  const Context context_ = DesktopContext(session_, env_.Settings());
};

TEST_F(StartupTest, StagedUpdateClosesTheWindowWithoutSettingAnythingUp) {
  StageUpdate(env_.ProgramDir());
  Script script;
  script.Then("the update step", [] { return Step() == QStringLiteral("重新开启以应用更新..."); });
  script.Start();
  QElapsedTimer clock;
  // Started before the window opens, so a slow opening can only lengthen the measured time and
  // never make the close look early.
  clock.start();

  EXPECT_FALSE(RunStartupWindow(context_));

  EXPECT_EQ(script.Failure(), "");
  // Qt's coarse timers may fire up to 5 % early.
  EXPECT_GE(clock.elapsed(), 2850) << "the window closes after 3 seconds";
  EXPECT_TRUE(NoProgramFolder(env_.ProgramDir()));
  EXPECT_EQ(session_.Alimama, nullptr) << "no program object is made";
}

// Complements the test in this process by checking the program's own exit. The child has no script
// to operate it, so it has to end by itself.
TEST_F(StartupTest, ProgramEndsWithoutMainWindowWhenAnUpdateIsStaged) {
  StageUpdate(env_.ProgramDir());
  std::string program = (testing::BinaryDir() / "src" / "desktop" / "ravonde").string();
  char* argv[] = {program.data(), nullptr};
  pid_t pid = -1;
  // Passing environ hands on RAVONDE_SETTINGS, which the environment has set, so the child uses
  // this test's program folder.
  ASSERT_EQ(posix_spawn(&pid, program.c_str(), nullptr, nullptr, argv, environ), 0);
  int status = 0;
  bool ended = false;
  auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  while (!ended && std::chrono::steady_clock::now() < deadline) {
    // With WNOHANG the call returns 0 while the child runs, and its pid once it has ended and
    // status is filled in.
    ended = waitpid(pid, &status, WNOHANG) == pid;
    if (!ended) std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
  if (!ended) {
    // The child is killed and then waited for, so that no process is left behind. ended stays
    // false, which makes the assertion below fail.
    kill(pid, SIGKILL);
    waitpid(pid, &status, 0);
  }
  ASSERT_TRUE(ended) << "the program kept running";
  // The exit code is valid only after a normal exit, so a child ended by a signal fails on the
  // first half.
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  EXPECT_TRUE(NoProgramFolder(env_.ProgramDir()));
}

TEST_F(StartupTest, FolderThatCannotBeCreatedStopsTheStart) {
  // A plain file under the name of a program folder makes creating that folder fail.
  testing::WriteFileBytes(env_.ProgramDir() / "QQLink", "a file where the folder belongs");
  QString detail;
  Script script;
  script
      .Then(
          // The step is shown before the detail, and the window pumps events in between.
          "the failure",
          [] {
            return Step() == QStringLiteral("创建目录失败。") &&
                   !Welcome()->Label2->text().isEmpty();
          },
          [&] { detail = Welcome()->Label2->text(); })
      // The window stays until the user closes it.
      .Then("a while",
            [clock = std::make_shared<QElapsedTimer>()]() mutable {
              // The time runs from the first poll, when the failure has been seen. The clock is
              // held by a shared pointer because copies of the function must share one start time.
              if (!clock->isValid()) clock->start();
              return clock->elapsed() > 1500;
            })
      .Then(
          "the window still open", [] { return Welcome() != nullptr; },
          [] { Click(Welcome()->ImageEx1); });
  script.Start();

  EXPECT_FALSE(RunStartupWindow(context_));

  EXPECT_EQ(script.Failure(), "");
  EXPECT_EQ(detail.toStdString(), (env_.ProgramDir() / "QQLink").string());
  // Folders are made one after another: Data and Images come before QQLink and exist, while
  // Plugins would have come after it.
  EXPECT_TRUE(fs::is_directory(env_.ProgramDir() / "Data"));
  EXPECT_TRUE(fs::is_directory(env_.ProgramDir() / "Images"));
  EXPECT_FALSE(fs::exists(env_.ProgramDir() / "Plugins")) << "no folder after the failed one";
}

TEST_F(StartupTest, WelcomePageOffersTheLoginLinksAndSwallowsOtherCommands) {
  // Plug-ins are loaded on the way: one accepted, two not.
  fs::create_directories(env_.ProgramDir() / "Plugins");
  // Only search.so should end up in the session; noinit.so and the text file are passed over
  // without stopping the start.
  fs::copy_file(PLUGIN_FIXTURE_named, env_.ProgramDir() / "Plugins" / "search.so");
  fs::copy_file(PLUGIN_FIXTURE_without_init, env_.ProgramDir() / "Plugins" / "noinit.so");
  testing::WriteFileBytes(env_.ProgramDir() / "Plugins" / "readme.txt", "text\n");

  QString links;
  std::string screenshot;
  Script script;
  script
      .Then(
          "the welcome page",
          [] { return CurrentPage() == "welcome" && PageReady(Welcome()->page, "/welcome"); },
          [&] {
            links = RunJavaScript(Welcome()->page,
                                  "Array.from(document.links).map(a => a.href).join(' ')")
                        .toString();
            screenshot = testing::SaveScreenshot(Welcome(), "startup_window");
            // Uses the program's own scheme with a command other than login, which must neither
            // leave the page nor start a sign-in.
            RunJavaScript(Welcome()->page, "location.href = 'kavelo://other/x'; 1");
          })
      .Then("a while after the other command",
            [clock = std::make_shared<QElapsedTimer>()]() mutable {
              // Gives a wrongly accepted command time to show an effect before the page is
              // checked.
              if (!clock->isValid()) clock->start();
              return clock->elapsed() > 1500;
            })
      .Then(
          "the welcome page unchanged",
          [] {
            // Checks the notebook page, the busy state and the address, as the command could have
            // changed any one of them alone.
            return CurrentPage() == "welcome" && !Welcome()->Busy &&
                   Welcome()->page->url().path().endsWith("/welcome");
          },
          [] { Click(Welcome()->ImageEx1); });
  script.Start();

  EXPECT_FALSE(RunStartupWindow(context_));

  EXPECT_EQ(script.Failure(), "");
  EXPECT_TRUE(links.contains("kavelo://login/alimama")) << links.toStdString();
  EXPECT_TRUE(links.contains("kavelo://login/taobao")) << links.toStdString();
  // Ends the test on a wrong count, because the next lines read element 0.
  ASSERT_EQ(session_.Plugins.size(), 1u);
  EXPECT_EQ(session_.Plugins[0]->Name, Ansi("测试插件"));
  EXPECT_EQ(session_.Plugins[0]->Kind, kSearchSourcePlugin);
  // Includes Plugins, which existed before the start and must not be taken for a failure.
  for (const char* name : kProgramFolders) EXPECT_TRUE(fs::is_directory(env_.ProgramDir() / name));
  std::cout << "start-up window screenshot: " << screenshot << "\n";
}

}  // namespace
}  // namespace ravonde
