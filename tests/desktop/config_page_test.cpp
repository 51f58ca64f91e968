#include "ui/pages/config_page.h"

#include <gtest/gtest.h>

#include <QAbstractItemView>
#include <QInputMethodEvent>
#include <QMessageBox>
#include <QTest>
#include <QTimer>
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
#include "test_servers.h"
#include "ui/dialogs/input_box.h"
#include "ui/dialogs/set_short_link.h"
#include "ui/dialogs/text_list_dialog.h"
#include "ui/main_window.h"
#include "ui/message_box_presenter.h"
#include "ui_driver.h"

namespace ravonde {
namespace {

namespace fs = std::filesystem;
using testing::Click;
using testing::FindWindow;
using testing::PumpUntil;
using testing::Script;
using testing::Watchdog;

constexpr int32_t kMember = 10001;

QMessageBox* MessageBox() {
  for (QWidget* window : QApplication::topLevelWidgets()) {
    if (auto* box = qobject_cast<QMessageBox*>(window); box && box->isVisible()) return box;
  }
  return nullptr;
}

// A check box is clicked on its indicator, where the user clicks it.
void ClickCheckBox(QCheckBox* box) {
  QTest::mouseClick(box, Qt::LeftButton, Qt::NoModifier, QPoint(8, box->height() / 2));
}

// Picks an entry of a drop-down list as the user does: open the list, click the entry.
void Pick(QComboBox* box, int index) {
  box->showPopup();
  QAbstractItemView* view = box->view();
  ASSERT_TRUE(PumpUntil([&] { return view->isVisible(); }, 5000));
  QRect item = view->visualRect(view->model()->index(index, 0));
  QTest::mouseClick(view->viewport(), Qt::LeftButton, Qt::NoModifier, item.center());
  ASSERT_TRUE(PumpUntil([&] { return !view->isVisible(); }, 5000));
}

// Clicks from the event loop: the click opens a modal window, and the script goes on meanwhile.
void ClickLater(QWidget* widget) {
  QTimer::singleShot(0, widget, [widget] { Click(widget); });
}

// Types text as an input method commits it: Chinese text comes that way, not as key codes.
void Type(QWidget* field, const QString& text) {
  QInputMethodEvent event;
  event.setCommitString(text);
  QApplication::sendEvent(field, &event);
}

QStringList Items(const QComboBox* box) {
  QStringList items;
  for (int i = 0; i < box->count(); ++i) items << box->itemText(i);
  return items;
}

// Runs the script while action opens its modal windows; the script's failure, if any.
std::string RunWith(Script& script, const std::function<void()>& action) {
  script.Start();
  action();
  PumpUntil([&] { return script.Done() || !script.Failure().empty(); }, 30000);
  return script.Failure();
}

// The main window of a signed-in account of the platform simulator, made as the sign-in makes
// it, on its settings page; Restart saves at close and makes a new session and window that read
// the saved file, as the next start of the program does.
class ConfigPageTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The folders the program's start-up makes.
    fs::create_directories(env_.ProgramDir() / "Data");
    fs::create_directories(env_.ProgramDir() / "QQLink");
    Open();
  }
  void TearDown() override { Close(); }

  void Open() {
    session_ = std::make_unique<Session>();
    context_.emplace(DesktopContext(*session_, shell_));
    session_->Alimama = std::make_unique<TAlimama>(*context_);
    TAlimamaUser& user = session_->Alimama->User;
    user.SignedIn = true;
    user.MemberId = kMember;
    user.MmNick = Ansi("测试账号");
    user.Cookie = "cookie2=s10001; _tb_token_=tok10001; ";
    session_->Member.OpenLibrary(kMember);
    session_->Member.LoadSettings(kMember);
    form_ = std::make_unique<TForm_Main>(*context_, *session_->Alimama);
    form_->SaveSettings = [this] { session_->Member.SaveSettings(kMember); };
    form_->FormCreate();
    form_->show();
    Click(form_->ImageEx9);
    page_ = form_->PageConfig;
    ASSERT_EQ(form_->Notebook1->currentWidget(), page_);
  }

  void Close() {
    if (!form_) return;
    form_->ForcedClose = true;
    form_->close();
    form_.reset();
  }

  void Restart() {
    Close();
    session_.reset();
    Open();
  }

  TUserSettings& Settings() { return session_->Member.Settings; }

  Watchdog watchdog_{300};
  testing::DesktopEnvironment env_{true};
  RecordingShell shell_;
  std::unique_ptr<Session> session_;
  std::optional<Context> context_;
  std::unique_ptr<TForm_Main> form_;
  ConfigPage* page_ = nullptr;
};

TEST_F(ConfigPageTest, ChannelBoxesChooseTheSiteAndAdZoneOfThePromotionId) {
  ConfigPage& p = *page_;
  EXPECT_EQ(p.size(), QSize(942, 489));
  EXPECT_EQ(p.objectName(), "config");
  std::cout << "settings page screenshot: " << testing::SaveScreenshot(form_.get(), "config_page")
            << "\n";

  // A first sign-in: the first site and its first ad zone become the channel.
  EXPECT_EQ(Items(p.ComboBox2),
            (QStringList{QStringLiteral("Ravonde导购"), QStringLiteral("测试网站")}));
  EXPECT_EQ(Items(p.ComboBox3),
            (QStringList{QStringLiteral("QQ群推广"), QStringLiteral("微信群推广")}));
  EXPECT_EQ(p.ComboBox3->currentIndex(), 0);
  EXPECT_EQ(Settings().AdZone, 20001);
  EXPECT_EQ(Settings().Loc, 300001);
  EXPECT_EQ(p.Label_mmid->text(), "mm_10001_20001_300001");

  Pick(p.ComboBox2, 1);
  EXPECT_EQ(Items(p.ComboBox3), QStringList{QStringLiteral("默认推广位")});
  EXPECT_EQ(p.Label_mmid->text(), "mm_10001_20002_300003");
  EXPECT_EQ(Settings().Loc, 300003);

  // Back to the first site: its ad zones do not hold Loc, so the first is chosen.
  Pick(p.ComboBox2, 0);
  EXPECT_EQ(p.ComboBox3->currentIndex(), 0);
  EXPECT_EQ(p.Label_mmid->text(), "mm_10001_20001_300001");
  Pick(p.ComboBox3, 1);
  EXPECT_EQ(Settings().AdZone, 20001);
  EXPECT_EQ(Settings().Loc, 300002);
  EXPECT_EQ(p.Label_mmid->text(), "mm_10001_20001_300002");

  Restart();
  EXPECT_EQ(page_->ComboBox2->currentIndex(), 0);
  EXPECT_EQ(page_->ComboBox3->currentText(), QStringLiteral("微信群推广"));
  EXPECT_EQ(page_->Label_mmid->text(), "mm_10001_20001_300002");

  // The saved site is gone from the account: the first site replaces it.
  env_.Platform().Scenario("adzones", nlohmann::json::parse(R"({"sites": [
      {"id": 20002, "name": "测试网站", "sub": [{"id": 300003, "name": "默认推广位"}]}]})"));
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
    env_.Platform().Reset();
    env_.Platform().Scenario("adzones", {{"sites", nlohmann::json::array()}});
    if (!c.platformCreates) env_.Platform().Scenario("adzones-frozen");
    Restart();
    const std::string publisher = "publisher";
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
      EXPECT_GE(guideAdds, 1u);
      EXPECT_EQ(page_->ComboBox2->count(), 0);
      EXPECT_EQ(page_->ComboBox3->count(), 0);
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
                       {p.CheckBox9, &TUserSettings::All2in1}};
  // Each click stores exactly its own field.
  TUserSettings expected = Settings();
  for (const Box& b : boxes) {
    SCOPED_TRACE(b.box->objectName().toStdString());
    EXPECT_EQ(b.box->isChecked(), expected.*b.field) << "shows the default";
    ClickCheckBox(b.box);
    expected.*b.field = !(expected.*b.field);
    EXPECT_EQ(Settings(), expected);
  }
  EXPECT_FALSE(p.CheckBox4->isEnabled()) << "no campaigns: the second campaign option greys out";
  EXPECT_FALSE(p.CheckBox4->isChecked());

  EXPECT_EQ(p.ComboBox6->currentText(), QStringLiteral("正常"));
  EXPECT_EQ(Items(p.ComboBox6),
            (QStringList{QStringLiteral("慢速"), QStringLiteral("稍慢"), QStringLiteral("正常"),
                         QStringLiteral("稍快"), QStringLiteral("快速")}));
  Pick(p.ComboBox6, 0);
  Pick(p.ComboBox7, 4);
  expected.QQSpeed = 0;
  expected.WXSpeed = 4;
  EXPECT_EQ(Settings(), expected);

  Restart();
  EXPECT_TRUE(testing::ReadFileBytes(env_.ProgramDir() / "rvnd.ini").find("[user_10001]") !=
              std::string::npos);
  EXPECT_EQ(Settings(), expected);
  ConfigPage& q = *page_;
  for (const Box& b :
       {Box{q.CheckBox2, &TUserSettings::SendToQQ}, Box{q.CheckBox5, &TUserSettings::ClearSource},
        Box{q.CheckBox4, &TUserSettings::SkipCampaignPro},
        Box{q.CheckBox3, &TUserSettings::Campaign}, Box{q.CheckBox6, &TUserSettings::QQHD},
        Box{q.CheckBox8, &TUserSettings::longCoupons}, Box{q.CheckBox7, &TUserSettings::useToken},
        Box{q.CheckBox10, &TUserSettings::useCouponToken},
        Box{q.CheckBox9, &TUserSettings::All2in1}}) {
    SCOPED_TRACE(b.box->objectName().toStdString());
    EXPECT_EQ(b.box->isChecked(), expected.*b.field);
  }
  EXPECT_FALSE(q.CheckBox4->isEnabled());
  EXPECT_EQ(q.ComboBox6->currentText(), QStringLiteral("慢速"));
  EXPECT_EQ(q.ComboBox7->currentText(), QStringLiteral("快速"));

  // Campaigns on again: the second option comes back with the value it kept.
  ClickCheckBox(q.CheckBox3);
  EXPECT_TRUE(q.CheckBox4->isEnabled());
  EXPECT_FALSE(Settings().SkipCampaignPro);
}

TForm_SetShortLink* ShortLinkDialog() {
  return qobject_cast<TForm_SetShortLink*>(FindWindow("TForm_SetShortLink"));
}

TEST_F(ConfigPageTest, ShortLinkDialogStoresTheCheckedChoices) {
  const std::string own = ravonde::Settings().shortLinkDomain;
  const QStringList choices = {QStringLiteral("随机选择"), QString::fromStdString(own),
                               QString::fromStdString(ravonde::Settings().publicShortLinkDomain1),
                               QString::fromStdString(ravonde::Settings().publicShortLinkDomain2)};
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
        ClickCheckBox(d.CheckBox1);
        Pick(d.ComboBox1, 2);
        ClickCheckBox(d.CheckBox3);
        ClickCheckBox(d.CheckBox4);
        Click(d.Button1);
      });
  ASSERT_EQ(RunWith(script, [&] { Click(page_->ImageEx19); }), "");
  EXPECT_EQ(shownChoices, choices);
  EXPECT_TRUE(firstState);
  EXPECT_EQ(Settings().sl_coupon, ravonde::Settings().publicShortLinkDomain1);
  EXPECT_EQ(Settings().sl_auction, "");
  EXPECT_EQ(Settings().sl_2in1, "") << "unchecked: no short link";
  EXPECT_EQ(Settings().sl_other, Ansi("随机选择"));

  // A stored domain that is not a choice shows as checked with "随机选择"; cancelling keeps it,
  // confirming stores "随机选择".
  for (bool confirm : {false, true}) {
    SCOPED_TRACE(confirm);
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
    ASSERT_EQ(RunWith(again, [&] { page_->EditShortLinks(); }), "");
    EXPECT_TRUE(shown);
    EXPECT_EQ(Settings().sl_auction, confirm ? Ansi("随机选择") : "old.example");
  }
}

TEST_F(ConfigPageTest, QQTargetsTileExplainsAndOpensTheQQLinkFolder) {
  QString text;
  Script script;
  script.Then(
      "the notice", [] { return MessageBox() != nullptr; },
      [&] {
        text = MessageBox()->text();
        Click(MessageBox()->button(QMessageBox::Ok));
      });
  ASSERT_EQ(RunWith(script, [&] { Click(page_->ImageEx23); }), "");
  EXPECT_EQ(text, QStringLiteral(
                      "请从QQ主界面中拖动需要群发的图标到即将打开的新窗口即可加入群发列表。\r\n"
                      "删除新窗口中图标即可在群发列表中移除。\r\n\r\n请点击确定继续"));
  EXPECT_EQ(shell_.openedFolders,
            std::vector<std::string>{(env_.ProgramDir() / "QQLink").string()});
}

TForm_InputBox* InputBox() {
  return qobject_cast<TForm_InputBox*>(FindWindow("TForm_InputBox"));
}

// The list tiles add entries through InputText and rewrite their table only when confirmed; the
// texts come back from the library unchanged.
TEST_F(ConfigPageTest, WeixinAndSignatureTilesEditTheirListsThroughInputText) {
  struct Tile {
    const char* what;
    TImageEx* ConfigPage::*tile;
    std::vector<std::string> MemberSession::*list;
    std::vector<std::string> (MaterialLibrary::*load)();
    const char* entry;
  };
  const Tile tiles[] = {{"weixin", &ConfigPage::ImageEx22, &MemberSession::WeixinTargets,
                         &MaterialLibrary::LoadWeixinTargets, "家人群"},
                        {"signatures", &ConfigPage::ImageEx21, &MemberSession::Signatures,
                         &MaterialLibrary::LoadSigns, "It's 签名 \"quoted\""}};
  for (const Tile& t : tiles) {
    for (bool confirm : {false, true}) {
      SCOPED_TRACE(std::string(t.what) + (confirm ? " confirmed" : " cancelled"));
      Script script;
      script
          .Then(
              "the list dialog", [] { return FindWindow("TextListDialog") != nullptr; },
              [] {
                ClickLater(FindWindow("TextListDialog")->findChild<QPushButton*>("ButtonAdd"));
              })
          .Then(
              "the input box", [] { return InputBox() != nullptr; },
              [&] {
                Type(InputBox()->Edit1, QString::fromUtf8(t.entry));
                Click(InputBox()->Button3);
              })
          .Then(
              "the entry in the list",
              [] {
                auto* list =
                    FindWindow("TextListDialog")->findChild<QListWidget*>("ListBoxEntries");
                return InputBox() == nullptr && list->count() == 1;
              },
              [&] {
                QWidget* dialog = FindWindow("TextListDialog");
                Click(dialog->findChild<QPushButton*>(confirm ? "ButtonOk" : "ButtonCancel"));
              });
      ASSERT_EQ(RunWith(script, [&] { Click(page_->*t.tile); }), "");
      MemberSession& member = session_->Member;
      std::vector<std::string> expected;
      if (confirm) expected.push_back(Ansi(t.entry));
      EXPECT_EQ(member.*t.list, expected);
      EXPECT_EQ((member.Library()->*t.load)(), expected);
    }
  }
}

TEST_F(ConfigPageTest, InputTextRefusesAnEmptyAnswerAndKeepsTheValueOnCancel) {
  MessageBoxPresenter& boxes = context_->messageBoxes;
  // An empty answer is refused and the dialog stays; a single blank is an answer.
  {
    QString refusal;
    bool focused = false;
    Script script;
    script
        .Then(
            "the input box with the focus in its field",
            [] {
              return InputBox() != nullptr && QApplication::focusWidget() == InputBox()->Edit1;
            },
            [&] {
              focused = true;
              InputBox()->Edit1->clear();
              ClickLater(InputBox()->Button3);
            })
        .Then(
            "the refusal", [] { return MessageBox() != nullptr; },
            [&] {
              refusal = MessageBox()->text();
              Click(MessageBox()->button(QMessageBox::Ok));
            })
        .Then(
            "the input box again", [] { return MessageBox() == nullptr && InputBox() != nullptr; },
            [] {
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
          QTest::keyClick(box.Memo1, Qt::Key_End, Qt::ControlModifier);
          QTest::keyClick(box.Memo1, Qt::Key_Return);
          Type(box.Memo1, QStringLiteral("第二行"));
          Click(confirm ? box.Button3 : box.Button4);
        });
    QString value = QStringLiteral("第一行");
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
    EXPECT_EQ(value, confirm ? QStringLiteral("第一行\n第二行") : QStringLiteral("第一行"));
  }
}

}  // namespace
}  // namespace ravonde
