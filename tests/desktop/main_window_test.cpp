/*
 * Drives the main window of a signed-in account by clicks, hovers and the client's logout event,
 * and checks its frame, navigation, links, closing and saved settings. The fixture fills the
 * session directly through the hooks of SignedInWindow and wires the form's callbacks to it, so
 * each test starts from the same known account. Message boxes hold up the code that opens them, so
 * a Script is started beforehand to answer them. A derived fixture adds a settings file with two
 * accounts and a repeated sign-in that changes the account. The last test needs no main window: it
 * checks the messages shown when an address or folder cannot be opened.
 */
#include "ui/main_window.h"

#include <gtest/gtest.h>

#include <QClipboard>
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QMessageBox>
#include <QPushButton>
#include <filesystem>
#include <functional>
#include <iostream>
#include <memory>

#include "alimama/alimama.h"
#include "app/session.h"
#include "base/build_settings.h"
#include "base/codepage.h"
#include "desktop/application.h"
#include "desktop/startup.h"
#include "platform/fake/recording_shell.h"
#include "service/service_session.h"
#include "signed_in_window.h"
#include "store/member_session.h"
#include "test_servers.h"
#include "ui/message_box_presenter.h"
#include "ui/pages/config_page.h"
#include "ui/reporting_shell.h"
#include "ui/web_page.h"
#include "ui/welcome_window.h"
#include "ui_driver.h"

namespace ravonde {
namespace {

namespace fs = std::filesystem;
using testing::Click;
using testing::FindWindow;
using testing::Hover;
using testing::PageReady;
using testing::PumpUntil;
using testing::Script;
using testing::Unhover;
using testing::VisibleMessageBox;
using testing::Watchdog;

// Compares the pixels: QPixmap has no equality operator, while QImage has one. Two different
// pictures with the same content would count as the same.
bool SamePicture(const QLabel* label, const QPixmap& picture) {
  return label->pixmap().toImage() == picture.toImage();
}

// The main window of a signed-in account, made as the program makes it after the sign-in.
class MainWindowTest : public ::testing::Test {
 protected:
  // The test framework needs a default constructor; the null argument becomes an empty function,
  // which means nothing to prepare.
  MainWindowTest() : MainWindowTest(nullptr) {}
  // `beforeWindow` prepares the program folder.
  explicit MainWindowTest(std::function<void(testing::DesktopEnvironment&)> beforeWindow)
      : window_(Account(std::move(beforeWindow))) {}

  // Called to initialise window_, so window_ does not exist yet at this point. The method may only
  // fill the options; the hooks reach window_ later, when they are called.
  testing::SignedInWindow::Options Account(
      std::function<void(testing::DesktopEnvironment&)> beforeWindow) {
    testing::SignedInWindow::Options options;
    options.platform = false;
    options.beforeWindow = std::move(beforeWindow);
    // Writes the account straight into the session instead of signing in. The tests rely on these
    // values: 10001 names the settings section "user_10001", "tok123" appears in the addresses,
    // "RV8888" is the copied code, and the zero LastTime leaves Label13 empty.
    options.signIn = [](Session& session, const Context& context) {
      session.ProgramVersion = context.settings.programVersion;
      TAlimamaUser& user = session.Alimama->User;
      user.SignedIn = true;
      user.MemberId = 10001;
      user.MmNick = Ansi("演示账号");
      session.Service.LastTime = 0;
      session.Service.LastIp = "127.0.0.1";
      session.Service.Token = "tok123";
      session.Service.Code = "RV8888";
    };
    options.beforeShow = [this](TForm_Main& form) {
      // Goes through window_ and not through session_ and context_, which are initialised only
      // after window_. The callbacks below capture the objects behind these references, not
      // locals, so they stay usable after the hook has returned.
      const Context& context = window_.context();
      form.RunReLogin = [&context] { return RunReLoginWindow(context); };
      Session& session = window_.session();
      // Needs the MemberId that the signIn hook has set, since the settings are kept per account.
      session.Member.LoadSettings(context.settings, session.Alimama->User.MemberId);
      form.SaveSettings = [&session, &context] { session.Member.SaveSettings(context.settings); };
      QObject::connect(&form, &TForm_Main::Closed, [this] { closed_ = true; });
    };
    return options;
  }
  // Closes the window while every member is still alive. closed_ is declared after window_ and so
  // ends before it, and the handler of Closed writes to it.
  void TearDown() override { window_.Close(); }

  // Looks only for the account's section, not for its values. The existence test comes first, so
  // that an unsaved file gives false and is not read.
  bool SettingsSaved() const {
    fs::path file = env_.ProgramDir() / "rvnd.ini";
    return fs::exists(file) &&
           testing::ReadFileBytes(file).find("[user_10001]") != std::string::npos;
  }

  Watchdog watchdog_{240};
  // Has to stay above the references and form_: members are initialised in the order of their
  // declaration, and those take their values from window_.
  testing::SignedInWindow window_;
  testing::DesktopEnvironment& env_ = window_.env();
  Session& session_ = window_.session();
  RecordingShell& shell_ = window_.shell();
  const Context& context_ = window_.context();
  TForm_Main* form_ = &window_.form();
  bool closed_ = false;
};

TEST_F(MainWindowTest, FrameAndWelcomePageShowTheAccount) {
  TForm_Main& f = *form_;
  // The three pages load in the background; without this wait the addresses checked at the end and
  // the screenshot could be taken too early.
  ASSERT_TRUE(PumpUntil([&] {
    return PageReady(f.WebBrowser1->page(), "/ht/class.php") &&
           PageReady(f.WebBrowser2->page(), "/ht/class.php") &&
           PageReady(f.WebBrowser3->page(), "/ht/class.php");
  }));
  std::cout << "main window screenshot: " << testing::SaveScreenshot(&f, "main_window") << "\n";

  EXPECT_EQ(f.windowTitle(), QStringLiteral("演示账号-Ravonde"));
  EXPECT_EQ(f.size(), QSize(1024, 700));
  EXPECT_TRUE(f.windowFlags().testFlag(Qt::FramelessWindowHint));
  EXPECT_EQ(f.Label_version->text().toStdString(), context_.settings.programVersion);
  EXPECT_EQ(f.Label11->text(), QStringLiteral("欢迎用户演示账号"));
  EXPECT_EQ(f.Label12->text(), "ID: 10001");
  EXPECT_EQ(f.Label13->text(), "") << "a first sign-in has no earlier one";
  // 1714521600 is midnight UTC of 2024-05-01, so the expected 08:00:00 shows that the time is
  // given in UTC+8.
  EXPECT_EQ(AnsiToUtf8Text(LastSignInText(1714521600, "127.0.0.1")),
            "最后登录时间 2024-05-01 08:00:00  最后登录IP 127.0.0.1");
  EXPECT_EQ(f.Label47->text(), "RV8888");
  EXPECT_EQ(f.Label45->text(), QStringLiteral("[提现]"));
  EXPECT_TRUE(f.Label46->isVisible());
  EXPECT_TRUE(f.Panel29->isVisible());
  EXPECT_EQ(f.Panel8->width(), 593);
  EXPECT_EQ(f.Notebook1->count(), 7);
  EXPECT_EQ(f.Notebook1->currentIndex(), kPageWelcome);
  EXPECT_EQ(f.Notebook1->size(), QSize(942, 489));
  // The icons from top to bottom. Place and Tag differ: ImageEx6 stands second, at y = 70, but has
  // Tag 6, while ImageEx2 stands third, at y = 140, with Tag 1. The navigation test finds the
  // pictures of ImageEx2 and ImageEx7 at the index of their Tag.
  const char* order[] = {"ImageEx1", "ImageEx6", "ImageEx2", "ImageEx26",
                         "ImageEx7", "ImageEx8", "ImageEx9"};
  const int tags[] = {0, 6, 1, 2, 3, 4, 5};
  for (int i = 0; i < 7; ++i) {
    SCOPED_TRACE(order[i]);
    auto* icon = f.findChild<TImageEx*>(order[i]);
    ASSERT_NE(icon, nullptr);
    EXPECT_EQ(icon->geometry(), QRect(0, 70 * i, 70, 70));
    EXPECT_EQ(icon->Tag, tags[i]);
  }
  EXPECT_TRUE(SamePicture(f.ImageEx1, f.ImageList1[0])) << "the welcome page starts highlighted";
  EXPECT_EQ(f.WebBrowser1->url().query(), "id=181&token=tok123");
  EXPECT_EQ(f.WebBrowser2->url().query(), "id=182&token=tok123");
  EXPECT_EQ(f.WebBrowser3->url().query(), "id=183&token=tok123");
}

TEST_F(MainWindowTest, DisabledSaleHidesTheReferralFeatures) {
  // Taken before initMain changes the text, as the edge that has to stay in place.
  const int right = form_->Label45->geometry().right();
  session_.Service.SaleDisabled = true;
  // The window was set up with the sale enabled, so initMain is run again to apply the changed
  // flag.
  form_->initMain();
  EXPECT_EQ(form_->Label45->text(), QStringLiteral("[提现结算中心]"));
  // The longer text grows to the left, whole.
  EXPECT_EQ(form_->Label45->geometry().right(), right);
  EXPECT_GE(form_->Label45->width(), form_->Label45->sizeHint().width());
  EXPECT_FALSE(form_->Label46->isVisible());
  EXPECT_FALSE(form_->Panel29->isVisible());
  // With Panel29 hidden, Panel8 takes the notebook's full width of 942; beside it, it has 593.
  EXPECT_EQ(form_->Panel8->width(), 942);
}

TEST_F(MainWindowTest, NavigationSwitchesPagesAndPictures) {
  TForm_Main& f = *form_;
  int reloads = 0;
  // Replaces the callback with a counter, so the test sees how often the document page asks for
  // its list and with which filter.
  f.reloadTextBox = [&](const std::string& filter) {
    EXPECT_EQ(filter, "");
    ++reloads;
  };

  Hover(f.ImageEx7);
  EXPECT_TRUE(SamePicture(f.ImageEx7, f.ImageList1[3])) << "hover highlights";
  Unhover(f.ImageEx7);
  EXPECT_TRUE(SamePicture(f.ImageEx7, f.ImageList2[3]));

  Click(f.ImageEx2);
  EXPECT_EQ(f.Notebook1->currentIndex(), kPageSearch);
  EXPECT_TRUE(SamePicture(f.ImageEx2, f.ImageList1[1]));
  EXPECT_TRUE(SamePicture(f.ImageEx1, f.ImageList2[0]));
  Unhover(f.ImageEx2);
  EXPECT_TRUE(SamePicture(f.ImageEx2, f.ImageList1[1])) << "the current page keeps its picture";

  Click(f.ImageEx26);
  Click(f.ImageEx26);
  EXPECT_EQ(f.Notebook1->currentIndex(), kPageDocument);
  EXPECT_EQ(reloads, 1) << "the second click is on the current page";
  EXPECT_TRUE(SamePicture(f.ImageEx2, f.ImageList2[1]));

  Hover(f.ImageEx15);
  Click(f.ImageEx15);
  EXPECT_EQ(f.Notebook2->currentIndex(), 1);
  EXPECT_TRUE(SamePicture(f.ImageEx15, f.ImageList3[2]));
  EXPECT_TRUE(SamePicture(f.ImageEx16, f.ImageList3[1]));
}

TEST_F(MainWindowTest, TitleStripLinksOpenTheirAddresses) {
  // Each of the two right-aligned labels takes only its own clicks and hovers.
  EXPECT_FALSE(form_->Label45->geometry().intersects(form_->Label46->geometry()));
  for (QLabel* label :
       {static_cast<QLabel*>(form_->Label45), static_cast<QLabel*>(form_->Label46)}) {
    // childAt gives the topmost child at a point, so a neighbour lying over the middle of the
    // label would be returned in its place.
    EXPECT_EQ(form_->PanelTitle->childAt(label->geometry().center()), label);
  }
  Click(form_->Label45);
  Click(form_->Label49);
  Click(form_->ImageEx5);
  // The recording shell keeps the addresses in the order of the clicks; the count is asserted
  // because the entries are read by index.
  ASSERT_EQ(shell_.opened.size(), 3u);
  EXPECT_EQ(shell_.opened[0], "https://" + context_.settings.mediaHost + "/account/overview.htm");
  EXPECT_EQ(shell_.opened[1],
            "http://" + context_.settings.saleHost + "/user/saleinfo?token=tok123");
  EXPECT_EQ(shell_.opened[2], "http://" + context_.settings.contentHost + "/");

  Click(form_->Label47);
  EXPECT_EQ(QGuiApplication::clipboard()->text(), "RV8888");

  Hover(form_->Label45);
  EXPECT_EQ(form_->Label45->styleSheet(), "color: blue;");
  Unhover(form_->Label45);
  EXPECT_EQ(form_->Label45->styleSheet(), "color: white;");
}

TEST_F(MainWindowTest, CloseAsksAndSavesOnlyOnYes) {
  // No comes first, because the window has to survive that round to be closed in the next one.
  for (auto answer : {QMessageBox::No, QMessageBox::Yes}) {
    QString text;
    QStringList buttons;
    Script script;
    script.Then(
        "the question", [] { return VisibleMessageBox() != nullptr; },
        [&] {
          text = VisibleMessageBox()->text();
          for (QAbstractButton* button : VisibleMessageBox()->buttons()) buttons << button->text();
          Click(VisibleMessageBox()->button(answer));
        });
    script.Start();
    Click(form_->ImageEx3);
    PumpUntil([&] { return script.Done(); }, 5000);
    ASSERT_EQ(script.Failure(), "");
    EXPECT_EQ(text, QStringLiteral("是否退出Ravonde？"));
    // Qt's own button texts speak the program's language.
    buttons.sort();
    EXPECT_EQ(buttons.join(" "), QStringLiteral("否(&N) 是(&Y)"));
    if (answer == QMessageBox::No) {
      EXPECT_TRUE(form_->isVisible());
      EXPECT_FALSE(closed_);
      // The fixture writes no settings file, so finding none here means that the refused close has
      // not saved.
      EXPECT_FALSE(fs::exists(env_.ProgramDir() / "rvnd.ini")) << "nothing is saved";
    } else {
      EXPECT_FALSE(form_->isVisible());
      EXPECT_TRUE(closed_);
      EXPECT_TRUE(SettingsSaved());
    }
  }
}

TEST_F(MainWindowTest, EndedSessionWithoutNewSignInClosesWithoutTheQuestion) {
  bool asked = false;
  QString detail;
  Script script;
  script
      .Then(
          "the sign-in window",
          [] {
            auto* welcome = qobject_cast<TForm_Welcome*>(FindWindow("TForm_Welcome"));
            return welcome != nullptr &&
                   welcome->Notebook1->currentWidget()->objectName() == "welcome";
          },
          [&] {
            auto* welcome = qobject_cast<TForm_Welcome*>(FindWindow("TForm_Welcome"));
            detail = welcome->Label2->text();
            Click(welcome->ImageEx1);
          })
      .Then("the main window closed", [&] {
        // The script polls this condition, so it also watches for the question all the while. A
        // box that does appear is noted and rejected, so that the wait for the close does not hang
        // on it.
        asked |= VisibleMessageBox() != nullptr;
        if (VisibleMessageBox() != nullptr) VisibleMessageBox()->reject();
        return closed_;
      });
  script.Start();

  // The platform reports the end of the session, twice: one sign-in window opens.
  TAlimama& alimama = *session_.Alimama;
  alimama.OnLogouted(alimama);
  alimama.OnLogouted(alimama);
  // Ends on a failed step too, so that the script's own message is reported and not just a
  // time-out.
  ASSERT_TRUE(PumpUntil([&] { return script.Done() || !script.Failure().empty(); }, 120000));

  EXPECT_EQ(script.Failure(), "");
  EXPECT_EQ(detail, QStringLiteral("您的登录已失效"));
  EXPECT_FALSE(asked) << "no question on a forced close";
  EXPECT_FALSE(form_->isVisible());
  EXPECT_TRUE(SettingsSaved()) << "the settings are saved as on every close";
}

// A repeated sign-in that brings another account: the platform's login has put it into the
// client by the time the service is asked, whatever the service answers.
class AccountSwitchTest : public MainWindowTest {
 protected:
  static constexpr int32_t kOther = 10002;

  // The file has to be there before the window is made, since the beforeShow hook loads the first
  // account's settings from it.
  AccountSwitchTest()
      : MainWindowTest([](testing::DesktopEnvironment& env) {
          // Each account has its own speeds in the settings file.
          testing::WriteFileBytes(env.ProgramDir() / "rvnd.ini",
                                  "[user_10001]\r\nQQSpeed=4\r\n[user_10002]\r\nQQSpeed=0\r\n");
        }) {}

  void SetUp() override {
    session_.Alimama->User.YesterdayTotal = Currency::FromInteger(12);
    form_->ReloadUserStatus();
    // The test of the accepted switch expects 0, which an untouched list could show as well;
    // starting from 4 makes the change visible.
    ASSERT_EQ(form_->PageConfig->ComboBox6->currentIndex(), 4);
  }

  // The platform's login of the other account; the service's answer is `accepted`.
  void SwitchAccount(bool accepted) {
    bool ran = false;
    form_->RunReLogin = [this, accepted, &ran] {
      ran = true;
      TAlimamaUser& user = session_.Alimama->User;
      // Number and name change even when the service refuses. The figures and the settings follow
      // only on acceptance, so after a refusal the client holds the new number beside the old
      // account's settings.
      user.MemberId = kOther;
      user.MmNick = Ansi("另一个账号");
      if (!accepted) return false;
      user.YesterdayTotal = Currency::FromInteger(34);
      user.CurMonthTotal = Currency::FromInteger(560);
      session_.Member.LoadSettings(context_.settings, kOther);
      return true;
    };
    TAlimama& alimama = *session_.Alimama;
    alimama.OnLogouted(alimama);
    ASSERT_TRUE(PumpUntil([&] { return ran; }, 10000));
    // `ran` is set at the start of the handler; this lets work that is already queued run before
    // the test looks at the form.
    QApplication::processEvents();
  }

  std::string Ini() const { return testing::ReadFileBytes(env_.ProgramDir() / "rvnd.ini"); }
};

TEST_F(AccountSwitchTest, EveryPageAndTileShowsTheAccountNowSignedIn) {
  SwitchAccount(true);
  EXPECT_EQ(form_->windowTitle(), QStringLiteral("另一个账号-Ravonde"));
  EXPECT_EQ(form_->Label_Yestoday->text(), "34.00");
  EXPECT_EQ(form_->Label_CurMonth->text(), "560.00");
  EXPECT_EQ(form_->PageConfig->ComboBox6->currentIndex(), 0) << "the new account's speed";

  // A change made now belongs to the new account, and the old one keeps its own.
  form_->ShowPage(kPageConfig);
  ASSERT_TRUE(testing::Pick(form_->PageConfig->ComboBox6, 1));
  // A forced close does not ask, so no script is needed to answer a question.
  form_->ForcedClose = true;
  form_->close();
  const std::string ini = Ini();
  EXPECT_NE(ini.find("[user_10001]\r\n"), std::string::npos) << ini;
  const size_t other = ini.find("[user_10002]\r\n");
  ASSERT_NE(other, std::string::npos) << ini;
  EXPECT_NE(ini.find("QQSpeed=1\r\n", other), std::string::npos) << ini;
  // The first "QQSpeed=1" of the whole file is also the first one after the second account's
  // heading, so none stands before it, where the first account's section is.
  EXPECT_EQ(ini.find("QQSpeed=1\r\n"), ini.find("QQSpeed=1\r\n", other)) << ini;
}

TEST_F(AccountSwitchTest, ARefusedSwitchWritesNothingUnderTheOtherAccount) {
  form_->ShowPage(kPageConfig);
  // Changed but not yet saved: the value 3 has to reach the file on the close that follows the
  // refusal, when the client already holds number 10002.
  ASSERT_TRUE(testing::Pick(form_->PageConfig->ComboBox6, 3));
  SwitchAccount(false);
  ASSERT_TRUE(PumpUntil([this] { return closed_; }, 10000));
  const std::string ini = Ini();
  // The first account's settings in its own section, the other's section as it was.
  const size_t own = ini.find("[user_10001]\r\n");
  const size_t other = ini.find("[user_10002]\r\n");
  ASSERT_NE(own, std::string::npos) << ini;
  ASSERT_NE(other, std::string::npos) << ini;
  EXPECT_NE(ini.find("QQSpeed=3\r\n", own), std::string::npos) << ini;
  EXPECT_NE(ini.find("QQSpeed=0\r\n", other), std::string::npos) << ini;
  // Searches from the second heading to the end of the file, so the first account's section, which
  // stands before it, does not count.
  EXPECT_EQ(ini.find("QQSpeed=3\r\n", other), std::string::npos) << ini;
  EXPECT_EQ(ini.find("[user_0]"), std::string::npos) << ini;
}

// A desktop without its opener: the buttons that open an address or a folder say so.
TEST(ReportingShell, SaysWhatCouldNotBeOpened) {
  // Fails every request, so that ReportingShell, which wraps it, has something to report.
  struct NoOpener : Shell {
    bool OpenWebAddress(const std::string&) override { return false; }
    bool OpenFolder(const std::string&) override { return false; }
  } noOpener;
  ReportingShell shell(noOpener, QtMessageBoxes());
  const struct {
    std::function<bool()> open;
    QString said;
  } cases[] = {
      {[&] { return OpenInBrowser(shell, "https://example.com/a"); },
       QStringLiteral("无法打开网址：https://example.com/a")},
      {[&] { return shell.OpenFolder("/home/user/QQLink"); },
       QStringLiteral("无法打开文件夹：/home/user/QQLink")},
  };
  for (const auto& c : cases) {
    QString text;
    Script script;
    script.Then(
        "the message", [] { return VisibleMessageBox() != nullptr; },
        [&] {
          text = VisibleMessageBox()->text();
          VisibleMessageBox()->accept();
        });
    // Starts as true, so the false expected below has to come from the call.
    bool opened = true;
    // The call waits in its message box, so it runs inside the script, whose step reads the text
    // and accepts the box.
    EXPECT_EQ(script.Run([&] { opened = c.open(); }), "");
    EXPECT_FALSE(opened);
    EXPECT_TRUE(text.startsWith(c.said)) << text.toStdString();
    EXPECT_TRUE(text.contains("xdg-open")) << text.toStdString();
  }
}

}  // namespace
}  // namespace ravonde
