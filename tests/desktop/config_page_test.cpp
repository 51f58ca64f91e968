/*
 * Drives the settings page of a signed-in main window with simulated clicks, then compares what
 * the widgets show, what the member's settings hold and, in many tests, what is still there after
 * a restart. The fixture owns the window and its simulated environment, while page_ points into
 * the current window and is set again whenever a restart replaces it. A modal dialog holds up the
 * click that opens it, so a Script is prepared first and works the dialog from inside the event
 * loop. Its steps mostly copy what they see into locals, which the test checks once RunWith has
 * returned.
 */
#include "ui/pages/config_page.h"

#include <gtest/gtest.h>

#include <QAbstractItemView>
#include <QInputMethodEvent>
#include <QMessageBox>
#include <QTest>
#include <QTimer>
#include <algorithm>
#include <filesystem>
#include <iostream>
#include <memory>
#include <optional>

#include "alimama/alimama.h"
#include "app/session.h"
#include "base/build_settings.h"
#include "base/codepage.h"
#include "desktop/application.h"
#include "platform/fake/recording_shell.h"
#include "platform/folders.h"
#include "signed_in_window.h"
#include "store/user_settings.h"
#include "test_servers.h"
#include "ui/dialogs/input_box.h"
#include "ui/dialogs/set_short_link.h"
#include "ui/dialogs/set_weixin.h"
#include "ui/dialogs/signer.h"
#include "ui/dialogs/text_list_editor.h"
#include "ui/main_window.h"
#include "ui/message_box_presenter.h"
#include "ui/pages/config_tiles.h"
#include "ui/qt_text.h"
#include "ui_driver.h"

namespace ravonde {
namespace {

namespace fs = std::filesystem;
using testing::Click;
using testing::ClickCheckBox;
using testing::ClickLater;
using testing::FindWindow;
using testing::Pick;
using testing::PumpUntil;
using testing::Script;
using testing::TypeText;
using testing::VisibleMessageBox;
using testing::Watchdog;

// This number is also written out in the expected texts, as in "mm_10001_20001_300001" and the
// section "[user_10001]", so it can't be changed on its own.
constexpr int32_t kMember = 10001;

// The texts come in index order, so comparing the list also catches a missing, extra or moved
// entry; an empty box gives an empty list.
QStringList Items(const QComboBox* box) {
  QStringList items;
  for (int i = 0; i < box->count(); ++i) items << box->itemText(i);
  return items;
}

// Runs the script while action opens its modal windows; the script's failure, if any.
std::string RunWith(Script& script, const std::function<void()>& action) {
  // The script has to be running before the action: a click that opens a modal window does not
  // return until the window closes, and closing it is the script's work.
  script.Start();
  action();
  // The action can return before the last step has been processed, so the event loop is kept
  // turning until the script is done, has failed, or 30 seconds have passed.
  PumpUntil([&] { return script.Done() || !script.Failure().empty(); }, 30000);
  return script.Failure();
}

// The main window of a signed-in account of the platform simulator, made as the sign-in makes
// it, on its settings page; Restart saves at close and makes a new session and window that read
// the saved file, as the next start of the program does.
class ConfigPageTest : public ::testing::Test {
 protected:
  void SetUp() override { ShowConfigPage(); }
  // TearDown runs before the fixture's members are destroyed, so the window closes while the
  // session and the environment still exist.
  void TearDown() override { window_.Close(); }

  // Static because it is called from the initialiser of window_, before the fixture is complete;
  // the callback works only on the session and context handed to it.
  static testing::SignedInWindow::Options Account() {
    testing::SignedInWindow::Options options;
    options.signIn = [](Session& session, const Context& context) {
      // The folders the program's start-up makes.
      fs::create_directories(ProgramFolder(context.settings) + "Data");
      // create_directories accepts a folder that already exists, so a repeated sign-in in the same
      // program folder does not fail here. The QQ targets test expects the shell to be given this
      // folder.
      fs::create_directories(ProgramFolder(context.settings) + "QQLink");
      TAlimamaUser& user = session.Alimama->User;
      user.SignedIn = true;
      user.MemberId = kMember;
      // Session strings are kept in the ANSI code page while the literals here are not, so Chinese
      // text goes through Ansi both here and in the expected values of the tests.
      user.MmNick = Ansi("测试账号");
      user.Cookie = "cookie2=s10001; _tb_token_=tok10001; ";
      session.Member.OpenLibrary(context.settings, kMember);
      session.Member.LoadSettings(context.settings, kMember);
    };
    return options;
  }

  void ShowConfigPage() {
    // The page is opened by clicking its icon, as a user would. page_ must be assigned on each
    // call, because after a restart the old pointer refers to a page that went with the old
    // window.
    TForm_Main& form = window_.form();
    Click(form.ImageEx9);
    page_ = form.PageConfig;
    // A failure here ends only this helper. Called from SetUp it makes googletest skip the test
    // body; called from Restart it lets the test go on.
    ASSERT_EQ(form.Notebook1->currentWidget(), page_);
  }

  // Widget pointers and session references taken before this call belong to the old window and
  // session. Tests fetch page_, Settings() and the member again afterwards.
  void Restart() {
    window_.Restart();
    ShowConfigPage();
  }

  // Gives the live settings of the current session, not a copy: tests also write through it to
  // prepare a state, and a call after a restart reaches the new session.
  TUserSettings& Settings() { return window_.session().Member.Settings; }

  // Declared first, so it exists before the window is built and is destroyed after it.
  Watchdog watchdog_{300};
  testing::SignedInWindow window_{[this] {
    testing::SignedInWindow::Options options = Account();
    options.beforeShow = [this](TForm_Main& form) {
      // Captures only this and looks up the session and env_ when settings are saved. env_ is
      // declared below window_ and not yet bound while the window is being built, so it must not
      // be used directly in this initialiser.
      form.SaveSettings = [this] { window_.session().Member.SaveSettings(env_.Settings()); };
    };
    return options;
  }()};
  // These references lead into window_ and must stay declared after it, since members are
  // initialised in order of declaration.
  testing::DesktopEnvironment& env_ = window_.env();
  RecordingShell& shell_ = window_.shell();
  ConfigPage* page_ = nullptr;
};

TEST_F(ConfigPageTest, ChannelBoxesChooseTheSiteAndAdZoneOfThePromotionId) {
  ConfigPage& p = *page_;
  EXPECT_EQ(p.size(), QSize(942, 489));
  EXPECT_EQ(p.objectName(), "config");
  std::cout << "settings page screenshot: "
            << testing::SaveScreenshot(&window_.form(), "config_page") << "\n";

  // A first sign-in: the first site and its first ad zone become the channel.
  EXPECT_EQ(Items(p.ComboBox2),
            (QStringList{QStringLiteral("Ravonde导购"), QStringLiteral("测试网站")}));
  EXPECT_EQ(Items(p.ComboBox3),
            (QStringList{QStringLiteral("QQ群推广"), QStringLiteral("微信群推广")}));
  EXPECT_EQ(p.ComboBox3->currentIndex(), 0);
  // AdZone holds the id of the site and Loc the id of the ad zone within it. Member 10001, site
  // 20001 and ad zone 300001 together give mm_10001_20001_300001.
  EXPECT_EQ(Settings().AdZone, 20001);
  EXPECT_EQ(Settings().Loc, 300001);
  EXPECT_EQ(p.Label_mmid->text(), "mm_10001_20001_300001");

  // Choosing a site refills the second box and takes its first ad zone at once: without a pick
  // there, Loc goes from 300001 to 300003.
  EXPECT_TRUE(Pick(p.ComboBox2, 1));
  EXPECT_EQ(Items(p.ComboBox3), QStringList{QStringLiteral("默认推广位")});
  EXPECT_EQ(p.Label_mmid->text(), "mm_10001_20002_300003");
  EXPECT_EQ(Settings().Loc, 300003);

  // Back to the first site: its ad zones do not hold Loc, so the first is chosen.
  EXPECT_TRUE(Pick(p.ComboBox2, 0));
  EXPECT_EQ(p.ComboBox3->currentIndex(), 0);
  EXPECT_EQ(p.Label_mmid->text(), "mm_10001_20001_300001");
  // Picking an ad zone changes Loc alone, from 300001 to 300002, while the site stays 20001.
  EXPECT_TRUE(Pick(p.ComboBox3, 1));
  EXPECT_EQ(Settings().AdZone, 20001);
  EXPECT_EQ(Settings().Loc, 300002);
  EXPECT_EQ(p.Label_mmid->text(), "mm_10001_20001_300002");

  // The second ad zone is in force at this point, so a start that ignored the saved value and took
  // the first one would show 300001 and fail.
  Restart();
  EXPECT_EQ(page_->ComboBox2->currentIndex(), 0);
  EXPECT_EQ(page_->ComboBox3->currentText(), QStringLiteral("微信群推广"));
  EXPECT_EQ(page_->Label_mmid->text(), "mm_10001_20001_300002");

  // The saved site is gone from the account: the first site replaces it.
  env_.Platform().Scenario("adzones", nlohmann::json::parse(R"({"sites": [
      {"id": 20002, "name": "测试网站", "sub": [{"id": 300003, "name": "默认推广位"}]}]})"));
  // The new site list has to be set before the restart, because the sites are read as the new
  // window comes up. The saved pair is 20001 and 300002, and neither id is in the new list.
  Restart();
  EXPECT_EQ(Settings().AdZone, 20002);
  EXPECT_EQ(Settings().Loc, 300003);
  EXPECT_EQ(page_->Label_mmid->text(), "mm_10001_20002_300003");
}

TEST_F(ConfigPageTest, AnAccountWithoutSitesGetsOneOrShowsNoChannel) {
  struct Case {
    const char* what;
    bool platformCreates;
  };
  for (const Case& c : {Case{"created", true}, Case{"refused", false}}) {
    SCOPED_TRACE(c.what);
    // The reset comes before the scenarios, so that each case begins from the simulator's plain
    // state and the requests counted below belong to that case.
    env_.Platform().Reset();
    env_.Platform().Scenario("adzones", {{"sites", nlohmann::json::array()}});
    // Added on top of the empty site list: the account must have no site and also be unable to get
    // one.
    if (!c.platformCreates) env_.Platform().Scenario("adzones-frozen");
    Restart();
    const std::string publisher = "publisher";
    // Counted right after Restart without any waiting, so the attempt to create a site must have
    // been made by the time the settings page shows.
    size_t guideAdds =
        env_.Platform().Requests(publisher, "/common/site/generalize/guideAdd.json").size();
    if (c.platformCreates) {
      EXPECT_EQ(guideAdds, 1u);
      EXPECT_EQ(env_.Platform().Requests(publisher, "/common/adzone/selfAdzoneCreate.json").size(),
                1u);
      EXPECT_EQ(Items(page_->ComboBox2), QStringList{"Ravonde"});
      EXPECT_EQ(Items(page_->ComboBox3), QStringList{"Ravonde"});
      EXPECT_EQ(page_->Label_mmid->text(), "mm_10001_30001_400001");
    } else {
      // At least one request, not exactly one, as a refused creation may be tried again. It proves
      // that the empty boxes come from a refusal and not from never having asked.
      EXPECT_GE(guideAdds, 1u);
      EXPECT_EQ(page_->ComboBox2->count(), 0);
      EXPECT_EQ(page_->ComboBox3->count(), 0);
      // The first case left 30001 and 400001 in the settings, so -1 also shows that an old channel
      // is dropped. The label then stays empty and does not print the -1 values as an id.
      EXPECT_EQ(Settings().AdZone, -1);
      EXPECT_EQ(Settings().Loc, -1);
      EXPECT_EQ(page_->Label_mmid->text(), "");
    }
  }
}

TEST_F(ConfigPageTest, EveryCheckBoxAndSpeedBoxIsStoredAndSurvivesARestart) {
  ConfigPage& p = *page_;
  struct Box {
    QCheckBox* box;
    // A pointer to member names the field without tying the entry to one object, so it can be
    // applied to the expected copy while the live settings are compared as a whole.
    bool TUserSettings::*field;
  };
  const Box boxes[] = {{p.CheckBox2, &TUserSettings::SendToQQ},
                       {p.CheckBox5, &TUserSettings::ClearSource},
                       {p.CheckBox4, &TUserSettings::SkipCampaignPro},
                       {p.CheckBox3, &TUserSettings::Campaign},
                       {p.CheckBox6, &TUserSettings::QQHD},
                       {p.CheckBox8, &TUserSettings::longCoupons},
                       {p.CheckBox7, &TUserSettings::useToken},
                       {p.CheckBox10, &TUserSettings::useCouponToken},
                       {p.CheckBox9, &TUserSettings::All2in1},
                       {p.CheckBox11, &TUserSettings::EnhancedRecognition}};
  // Each click stores exactly its own field.
  TUserSettings expected = Settings();
  // The order of the table matters: CheckBox4 is clicked before CheckBox3, because clearing
  // CheckBox3 disables CheckBox4, and a click on it would then have no effect.
  for (const Box& b : boxes) {
    SCOPED_TRACE(b.box->objectName().toStdString());
    EXPECT_EQ(b.box->isChecked(), expected.*b.field) << "shows the default";
    ClickCheckBox(b.box);
    // The flips add up: after the third click three fields differ from the defaults. Comparing the
    // whole object also catches a box that writes into a second field.
    expected.*b.field = !(expected.*b.field);
    EXPECT_EQ(Settings(), expected);
  }
  EXPECT_FALSE(p.CheckBox4->isEnabled()) << "no campaigns: the second campaign option greys out";
  EXPECT_FALSE(p.CheckBox4->isChecked());

  EXPECT_EQ(p.ComboBox6->currentText(), QStringLiteral("正常"));
  EXPECT_EQ(Items(p.ComboBox6),
            (QStringList{QStringLiteral("慢速"), QStringLiteral("稍慢"), QStringLiteral("正常"),
                         QStringLiteral("稍快"), QStringLiteral("快速")}));
  // The speeds are stored as list indexes. The default 正常 is index 2, so 0 and 4 both differ from
  // it and a value that was lost in the restart would be noticed.
  EXPECT_TRUE(Pick(p.ComboBox6, 0));
  EXPECT_TRUE(Pick(p.ComboBox7, 4));
  expected.QQSpeed = 0;
  expected.WXSpeed = 4;
  EXPECT_EQ(Settings(), expected);

  Restart();
  // The section name carries the member id, which shows that the settings were written to the file
  // for this account.
  EXPECT_TRUE(testing::ReadFileBytes(env_.ProgramDir() / "rvnd.ini").find("[user_10001]") !=
              std::string::npos);
  EXPECT_EQ(Settings(), expected);
  ConfigPage& q = *page_;
  // The table is built again from the new page, because the check boxes in the first one went with
  // the old window. The expected values carry over unchanged.
  for (const Box& b :
       {Box{q.CheckBox2, &TUserSettings::SendToQQ}, Box{q.CheckBox5, &TUserSettings::ClearSource},
        Box{q.CheckBox4, &TUserSettings::SkipCampaignPro},
        Box{q.CheckBox3, &TUserSettings::Campaign}, Box{q.CheckBox6, &TUserSettings::QQHD},
        Box{q.CheckBox8, &TUserSettings::longCoupons}, Box{q.CheckBox7, &TUserSettings::useToken},
        Box{q.CheckBox10, &TUserSettings::useCouponToken},
        Box{q.CheckBox9, &TUserSettings::All2in1},
        Box{q.CheckBox11, &TUserSettings::EnhancedRecognition}}) {
    SCOPED_TRACE(b.box->objectName().toStdString());
    EXPECT_EQ(b.box->isChecked(), expected.*b.field);
  }
  // After a restart nobody has clicked CheckBox3, so the page must work out the grey state from
  // the loaded Campaign value.
  EXPECT_FALSE(q.CheckBox4->isEnabled());
  EXPECT_EQ(q.ComboBox6->currentText(), QStringLiteral("慢速"));
  EXPECT_EQ(q.ComboBox7->currentText(), QStringLiteral("快速"));

  // Campaigns on again: the second option comes back with the value it kept.
  ClickCheckBox(q.CheckBox3);
  EXPECT_TRUE(q.CheckBox4->isEnabled());
  // SkipCampaignPro started as true and was cleared by its one click. Disabling the box and
  // enabling it again must not bring the default back.
  EXPECT_FALSE(Settings().SkipCampaignPro);
}

// Null while no such dialog is open, since qobject_cast passes null through; the scripts wait on
// that. The pointer is good only while the dialog is open, so each step asks again.
TForm_SetShortLink* ShortLinkDialog() {
  return qobject_cast<TForm_SetShortLink*>(FindWindow("TForm_SetShortLink"));
}

TEST_F(ConfigPageTest, ShortLinkDialogStoresTheCheckedChoices) {
  const std::string own = env_.Settings().shortLinkDomain;
  const QStringList choices = {QStringLiteral("随机选择"), QString::fromStdString(own),
                               QString::fromStdString(env_.Settings().publicShortLinkDomain1),
                               QString::fromStdString(env_.Settings().publicShortLinkDomain2)};
  QStringList shownChoices;
  bool firstState = false;
  Script script;
  script.Then(
      "the dialog", [] { return ShortLinkDialog() != nullptr; },
      [&] {
        TForm_SetShortLink& d = *ShortLinkDialog();
        std::cout << "short-link dialog screenshot: "
                  << testing::SaveScreenshot(&d, "short_link_dialog") << "\n";
        shownChoices = Items(d.ComboBox3);
        // The default: two-in-one links get the maker's domain, nothing else a short link.
        firstState = d.size() == QSize(418, 199) && d.CheckBox3->isChecked() &&
                     d.ComboBox3->currentIndex() == 1 && d.ComboBox3->isEnabled() &&
                     !d.CheckBox1->isChecked() && !d.ComboBox1->isEnabled() &&
                     d.ComboBox1->currentIndex() == 0 && !d.CheckBox4->isChecked() &&
                     d.Label1->text().contains(QString::fromStdString(own));
        // The box is ticked before the pick because its list is disabled until then.
        ClickCheckBox(d.CheckBox1);
        EXPECT_TRUE(Pick(d.ComboBox1, 2));
        // This box starts out ticked, so the click clears it and sl_2in1 becomes empty. The next
        // one is ticked without a pick from a list, which stores the first choice, 随机选择, in
        // sl_other.
        ClickCheckBox(d.CheckBox3);
        ClickCheckBox(d.CheckBox4);
        Click(d.Button1);
      });
  ASSERT_EQ(RunWith(script, [&] { Click(page_->ImageEx19); }), "");
  EXPECT_EQ(shownChoices, choices);
  EXPECT_TRUE(firstState);
  // Index 2 was picked: 0 is 随机选择, 1 the maker's own domain and 2 the first public domain.
  EXPECT_EQ(Settings().sl_coupon, env_.Settings().publicShortLinkDomain1);
  EXPECT_EQ(Settings().sl_auction, "");
  EXPECT_EQ(Settings().sl_2in1, "") << "unchecked: no short link";
  EXPECT_EQ(Settings().sl_other, Ansi("随机选择"));

  // A stored domain that is not a choice shows as checked with "随机选择"; cancelling keeps it,
  // confirming stores "随机选择".
  for (bool confirm : {false, true}) {
    SCOPED_TRACE(confirm);
    // Written straight into the settings before the dialog opens, and again in each pass, so both
    // passes start from the same unlisted domain.
    Settings().sl_auction = "old.example";
    bool shown = false;
    Script again;
    again.Then(
        "the dialog", [] { return ShortLinkDialog() != nullptr; },
        [&] {
          TForm_SetShortLink& d = *ShortLinkDialog();
          shown = d.CheckBox2->isChecked() && d.ComboBox2->currentIndex() == 0;
          Click(confirm ? d.Button1 : d.Button2);
        });
    // Opens the dialog by calling the page directly; the click on the tile was covered above.
    ASSERT_EQ(RunWith(again, [&] { page_->EditShortLinks(); }), "");
    EXPECT_TRUE(shown);
    EXPECT_EQ(Settings().sl_auction, confirm ? Ansi("随机选择") : "old.example");
  }
}

TEST_F(ConfigPageTest, QQTargetsTileExplainsAndOpensTheQQLinkFolder) {
  QString text;
  Script script;
  script.Then(
      "the notice", [] { return VisibleMessageBox() != nullptr; },
      [&] {
        text = VisibleMessageBox()->text();
        Click(VisibleMessageBox()->button(QMessageBox::Ok));
      });
  ASSERT_EQ(RunWith(script, [&] { Click(page_->ImageEx23); }), "");
  EXPECT_TRUE(text.contains(QStringLiteral("桌面快捷方式（.desktop 文件）"))) << text.toStdString();
  EXPECT_TRUE(text.contains(QStringLiteral("文件名（不含扩展名）就是聊天窗口的标题")))
      << text.toStdString();
  // Comparing the whole list requires exactly one opened folder, with no separator at the end of
  // its path.
  EXPECT_EQ(shell_.openedFolders,
            std::vector<std::string>{(env_.ProgramDir() / "QQLink").string()});
}

TForm_InputBox* InputBox() {
  return qobject_cast<TForm_InputBox*>(FindWindow("TForm_InputBox"));
}

TForm_SetWeixin* WeixinDialog() {
  return qobject_cast<TForm_SetWeixin*>(FindWindow("TForm_SetWeixin"));
}
TForm_Signer* SignerDialog() {
  return qobject_cast<TForm_Signer*>(FindWindow("TForm_Signer"));
}

QStringList Entries(const TextListEditor* editor) {
  QStringList entries;
  for (int i = 0; i < editor->ListBoxEntries->count(); ++i) {
    entries << editor->ListBoxEntries->item(i)->text();
  }
  return entries;
}

// Script steps that add an entry through the editor's "添加" and InputText; caption receives the
// input box's caption.
void AddEntry(Script& script, const std::function<TextListEditor*()>& editor, const QString& text,
              QString& caption) {
  // The steps run after this function has returned, so the count lives in a shared object that the
  // first and last step both hold. The caller's caption is held by reference and must outlive the
  // run of the script.
  auto count = std::make_shared<int>(0);
  script
      .Then(
          "the list editor", [editor] { return editor() != nullptr; },
          [editor, count] {
            *count = editor()->ListBoxEntries->count();
            // The button opens a modal box, so the click is put off until this step has ended;
            // otherwise the step would wait for a box that only the next step closes.
            ClickLater(editor()->ButtonAdd);
          })
      .Then(
          "the input box", [] { return InputBox() != nullptr; },
          [text, &caption] {
            caption = InputBox()->windowTitle();
            TypeText(InputBox()->Edit1, text);
            Click(InputBox()->Button3);
          })
      .Then("the entry in the list", [editor, count] {
        // Both conditions are needed: the box must be gone before a later step uses the dialog
        // beneath it, and the list must have grown by exactly one, for example from 1 to 2.
        return InputBox() == nullptr && editor()->ListBoxEntries->count() == *count + 1;
      });
}

// The WeChat tile: the targets and the picture interval come from the member and go back to his
// settings and the Weixin table only when the dialog is confirmed.
TEST_F(ConfigPageTest, WeixinTileEditsTheTargetsAndThePictureInterval) {
  MemberSession& member = window_.session().Member;
  const std::vector<std::string> stored = {Ansi("老同学群")};
  // The targets are put into memory and into the table alike, so that the cancelled pass can show
  // that neither was touched.
  member.WeixinTargets = stored;
  member.Library()->SaveWeixinTargets(stored);
  // wx_InvTime holds an index into this list, not seconds: 0 means 0.5秒 and 3 means 3秒. The last
  // index is 10, which makes 11 the first value outside the list.
  const QStringList intervals = {"0.5秒", "1秒", "2秒", "3秒", "4秒", "5秒",
                                 "6秒",   "7秒", "8秒", "9秒", "10秒"};
  auto editor = [] { return WeixinDialog() ? WeixinDialog()->ListEditor : nullptr; };

  // A stored interval beyond the list shows the default "3秒".
  Settings().wx_InvTime = 11;
  // Cancelling comes first because it must leave everything as stored; the confirming pass then
  // starts from the same targets and the same interval of 11.
  for (bool confirm : {false, true}) {
    SCOPED_TRACE(confirm ? "confirmed" : "cancelled");
    QStringList shownItems;
    QStringList shownTargets;
    int shownIndex = -1;
    QString title;
    QString addCaption;
    Script script;
    script.Then(
        "the dialog", [] { return WeixinDialog() != nullptr; },
        [&] {
          TForm_SetWeixin& d = *WeixinDialog();
          if (confirm) {
            std::cout << "WeChat dialog screenshot: "
                      << testing::SaveScreenshot(&d, "weixin_dialog") << "\n";
          }
          title = d.windowTitle();
          shownItems = Items(d.ComboBox1);
          shownIndex = d.ComboBox1->currentIndex();
          shownTargets = Entries(d.ListEditor);
        });
    AddEntry(script, editor, QStringLiteral("家人群"), addCaption);
    // Nothing to wait for: the last step of AddEntry has already seen the input box close and the
    // entry arrive.
    script.Then(
        "the choice of 0.5秒", [] { return true; },
        [&] {
          EXPECT_TRUE(Pick(WeixinDialog()->ComboBox1, 0));
          Click(confirm ? WeixinDialog()->Button1 : WeixinDialog()->Button2);
        });
    ASSERT_EQ(RunWith(script, [&] { Click(page_->ImageEx22); }), "");
    EXPECT_EQ(title, QStringLiteral("微信群发设置..."));
    EXPECT_EQ(addCaption, QStringLiteral("添加微信群发目标..."));
    EXPECT_EQ(shownItems, intervals);
    EXPECT_EQ(shownIndex, 3);
    EXPECT_EQ(shownTargets, QStringList{QStringLiteral("老同学群")});
    // A new entry goes to the end of the list, so the stored order is the old target followed by
    // the added one.
    const std::vector<std::string> expected =
        confirm ? std::vector<std::string>{Ansi("老同学群"), Ansi("家人群")} : stored;
    EXPECT_EQ(member.WeixinTargets, expected);
    EXPECT_EQ(member.Library()->LoadWeixinTargets(), expected);
    EXPECT_EQ(Settings().wx_InvTime, confirm ? 0 : 11);
  }

  // A valid interval is shown; deleting the selected target leaves the others in their order.
  int shownIndex = -1;
  Script script;
  script.Then(
      "the dialog", [] { return WeixinDialog() != nullptr; },
      [&] {
        TForm_SetWeixin& d = *WeixinDialog();
        shownIndex = d.ComboBox1->currentIndex();
        QListWidget* list = d.ListEditor->ListBoxEntries;
        // A list widget receives mouse events in its viewport, and visualItemRect gives
        // coordinates of that viewport. Clicking item 0 selects 老同学群, which leaves 家人群 after the
        // deletion.
        QTest::mouseClick(list->viewport(), Qt::LeftButton, Qt::NoModifier,
                          list->visualItemRect(list->item(0)).center());
        Click(d.ListEditor->ButtonDelete);
        Click(d.Button1);
      });
  ASSERT_EQ(RunWith(script, [&] { Click(page_->ImageEx22); }), "");
  EXPECT_EQ(shownIndex, 0);
  EXPECT_EQ(member.Library()->LoadWeixinTargets(), std::vector<std::string>{Ansi("家人群")});

  Restart();
  EXPECT_EQ(Settings().wx_InvTime, 0);
  EXPECT_EQ(window_.session().Member.WeixinTargets, std::vector<std::string>{Ansi("家人群")});
}

// The WeChat tile names the client generation the last send found.
TEST_F(ConfigPageTest, WeixinTileSaysWhichWeChatSendingFoundLast) {
  // The status is drawn into the tile's picture, so the test draws the expected picture and
  // compares the pixels as images. page_ is read at each call, which keeps this usable after a
  // restart.
  auto shows = [&](const QString& status) {
    return page_->ImageEx22->pixmap().toImage() ==
           artwork::ConfigTilePicture(artwork::ConfigTile::kWeixinTargets, status).toImage();
  };
  EXPECT_TRUE(shows(QStringLiteral("上次群发没有找到微信")));

  // A send found WeChat 4 meanwhile: the page says so when it is shown again, and after the
  // member's settings were saved at a restart.
  ASSERT_TRUE(SaveFoundWeixinClient((env_.ProgramDir() / "rvnd.ini").string(), Ansi("微信 4")));
  // The page is left first, so that the click on the icon really shows it anew and the tile is
  // drawn from the file again.
  window_.form().Notebook1->setCurrentIndex(0);
  Click(window_.form().ImageEx9);
  EXPECT_TRUE(shows(QStringLiteral("上次找到：微信 4")));
  std::cout << "WeChat tile screenshot: "
            << testing::SaveScreenshot(&window_.form(), "config_page_weixin_found") << "\n";
  Restart();
  EXPECT_TRUE(shows(QStringLiteral("上次找到：微信 4")));
}

// The signature tile: the list and the time option can be changed only while signing is on;
// switching it off keeps them. Texts come back from the Signer table unchanged.
TEST_F(ConfigPageTest, SignatureTileEditsTheSignaturesWhileSigningIsOn) {
  MemberSession& member = window_.session().Member;
  const std::vector<std::string> stored = {Ansi("旧签名")};
  member.Signatures = stored;
  member.Library()->SaveSigns(stored);
  // The apostrophe, the double quotes and the Chinese letters can each be spoiled by wrong quoting
  // or code page conversion on the way to the table and back.
  const QString added = QStringLiteral("It's 签名 \"quoted\"");
  auto editor = [] { return SignerDialog() ? SignerDialog()->ListEditor : nullptr; };
  // Whether the controls that signing switches are enabled.
  auto switched = [] {
    // Returns the state of the list and reports a failure if the other three controls differ from
    // it. ADD_FAILURE is used because the ASSERT macros can't be used in a function that returns a
    // value.
    TForm_Signer& d = *SignerDialog();
    const bool list = d.ListEditor->ListBoxEntries->isEnabled();
    if (d.ListEditor->ButtonAdd->isEnabled() != list ||
        d.ListEditor->ButtonDelete->isEnabled() != list || d.CheckBox2->isEnabled() != list) {
      ADD_FAILURE() << "the list, its buttons and the time option differ";
    }
    return list;
  };

  for (bool confirm : {false, true}) {
    SCOPED_TRACE(confirm ? "confirmed" : "cancelled");
    // These locals start with the opposite of the expected values, so a step that never ran can't
    // pass as a success.
    bool enabledAtFirst = true;
    bool enabledWhenTicked = false;
    bool useSignShown = true;
    QString title;
    QString addCaption;
    QStringList shownSigns;
    Script script;
    script.Then(
        "the dialog", [] { return SignerDialog() != nullptr; },
        [&] {
          TForm_Signer& d = *SignerDialog();
          title = d.windowTitle();
          useSignShown = d.CheckBox1->isChecked();
          shownSigns = Entries(d.ListEditor);
          enabledAtFirst = switched();
          // Signing is ticked before the entry is added, because the add button is disabled until
          // then.
          ClickCheckBox(d.CheckBox1);
          enabledWhenTicked = switched();
        });
    AddEntry(script, editor, added, addCaption);
    script.Then(
        "the time option", [] { return true; },
        [&] {
          TForm_Signer& d = *SignerDialog();
          ClickCheckBox(d.CheckBox2);
          if (confirm) {
            std::cout << "signature dialog screenshot: "
                      << testing::SaveScreenshot(&d, "signer_dialog") << "\n";
          }
          Click(confirm ? d.Button1 : d.Button2);
        });
    ASSERT_EQ(RunWith(script, [&] { Click(page_->ImageEx21); }), "");
    EXPECT_EQ(title, QStringLiteral("群发签名设置..."));
    EXPECT_EQ(addCaption, QStringLiteral("添加签名..."));
    EXPECT_FALSE(useSignShown);
    EXPECT_EQ(shownSigns, QStringList{QStringLiteral("旧签名")});
    EXPECT_FALSE(enabledAtFirst) << "signing off: nothing to edit";
    EXPECT_TRUE(enabledWhenTicked);
    const std::vector<std::string> expected =
        confirm ? std::vector<std::string>{Ansi("旧签名"), ToAnsi(added)} : stored;
    EXPECT_EQ(member.Signatures, expected);
    EXPECT_EQ(member.Library()->LoadSigns(), expected);
    EXPECT_EQ(Settings().UseSign, confirm);
    EXPECT_EQ(Settings().UseSignTime, confirm);
  }

  // Signing switched off again: the list and the time option stay as they were.
  bool enabledAtFirst = false;
  bool enabledWhenUnticked = true;
  Script script;
  script.Then(
      "the dialog", [] { return SignerDialog() != nullptr; },
      [&] {
        TForm_Signer& d = *SignerDialog();
        enabledAtFirst = switched();
        // The confirmed pass above left signing on, so this click switches it off.
        ClickCheckBox(d.CheckBox1);
        enabledWhenUnticked = switched();
        Click(d.Button1);
      });
  ASSERT_EQ(RunWith(script, [&] { Click(page_->ImageEx21); }), "");
  EXPECT_TRUE(enabledAtFirst);
  EXPECT_FALSE(enabledWhenUnticked);
  // Shows that the two options are stored separately: the time option stays on in the file
  // although signing is off, and the texts survive as well.
  Restart();
  EXPECT_FALSE(Settings().UseSign);
  EXPECT_TRUE(Settings().UseSignTime);
  EXPECT_EQ(window_.session().Member.Signatures,
            (std::vector<std::string>{Ansi("旧签名"), ToAnsi(added)}));
}

TEST_F(ConfigPageTest, InputTextRefusesAnEmptyAnswerAndKeepsTheValueOnCancel) {
  MessageBoxPresenter& boxes = window_.context().messageBoxes;
  // An empty answer is refused and the dialog stays; a single blank is an answer.
  {
    QString refusal;
    bool focused = false;
    Script script;
    script
        .Then(
            "the input box with the focus in its field",
            [] {
              // Waits for the focus as well as the window, because the box may be found before its
              // field has received the focus.
              return InputBox() != nullptr && QApplication::focusWidget() == InputBox()->Edit1;
            },
            [&] {
              focused = true;
              InputBox()->Edit1->clear();
              // The refusal is itself a modal box opened by this click, so the click has to wait
              // until the step has returned.
              ClickLater(InputBox()->Button3);
            })
        .Then(
            "the refusal", [] { return VisibleMessageBox() != nullptr; },
            [&] {
              refusal = VisibleMessageBox()->text();
              Click(VisibleMessageBox()->button(QMessageBox::Ok));
            })
        .Then(
            "the input box again",
            [] { return VisibleMessageBox() == nullptr && InputBox() != nullptr; },
            [] {
              // The field was cleared before the refusal, so the answer is exactly one blank.
              // Getting " " back shows that it is neither trimmed nor taken as empty, and that
              // Return confirms like the button.
              QTest::keyClicks(InputBox()->Edit1, " ");
              QTest::keyClick(InputBox()->Edit1, Qt::Key_Return);
            });
    QString value = "old";
    bool result = false;
    ASSERT_EQ(RunWith(script, [&] { result = InputText(boxes, value, "T", "P", false); }), "");
    EXPECT_TRUE(focused) << "the field has the focus";
    EXPECT_EQ(refusal, QStringLiteral("请输入您需要的内容。"));
    EXPECT_TRUE(result);
    EXPECT_EQ(value, " ");
  }
  // Several lines come back with their breaks; cancelling keeps the value.
  for (bool confirm : {true, false}) {
    SCOPED_TRACE(confirm);
    QSize size;
    bool onlyMemo = false;
    QString caption;
    QString prompt;
    Script script;
    script.Then(
        "the input box with the focus in its field",
        [] { return InputBox() != nullptr && QApplication::focusWidget() == InputBox()->Memo1; },
        [&] {
          TForm_InputBox& box = *InputBox();
          size = box.size();
          caption = box.windowTitle();
          prompt = box.Label1->text();
          onlyMemo = box.Memo1->isVisible() && !box.Edit1->isVisible();
          // Moves the cursor to the end of the text first, so that the line break and the second
          // line follow 第一行 wherever the cursor stood.
          QTest::keyClick(box.Memo1, Qt::Key_End, Qt::ControlModifier);
          QTest::keyClick(box.Memo1, Qt::Key_Return);
          TypeText(box.Memo1, QStringLiteral("第二行"));
          Click(confirm ? box.Button3 : box.Button4);
        });
    QString value = QStringLiteral("第一行");
    // Starts as the opposite of the expected result, so that InputText must really have set it.
    bool result = !confirm;
    ASSERT_EQ(RunWith(script,
                      [&] {
                        result = InputText(boxes, value, QStringLiteral("添加签名..."),
                                           QStringLiteral("签名自动添加至群发内容底部。"), true);
                      }),
              "");
    EXPECT_EQ(size, QSize(400, 190));
    EXPECT_TRUE(onlyMemo);
    EXPECT_EQ(caption, QStringLiteral("添加签名..."));
    EXPECT_EQ(prompt, QStringLiteral("签名自动添加至群发内容底部。"));
    EXPECT_EQ(result, confirm);
    // The lines are joined by a single line feed. On cancel the edited text is dropped, although
    // it was already typed into the box.
    EXPECT_EQ(value, confirm ? QStringLiteral("第一行\n第二行") : QStringLiteral("第一行"));
  }
}

}  // namespace
}  // namespace ravonde
