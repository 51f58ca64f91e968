// Timed sending of the material library page, its dialog and its countdown window, driven as the
// user drives them over the member's real library.
#include <gtest/gtest.h>

#include <QAbstractItemView>
#include <QCheckBox>
#include <QComboBox>
#include <QMessageBox>
#include <QScreen>
#include <QTest>
#include <algorithm>
#include <iostream>
#include <map>
#include <string>
#include <vector>

#include "base/codepage.h"
#include "sending/qq_rich_edit.h"
#include "sending/timed_sending.h"
#include "signed_in_window.h"
#include "store/material_library.h"
#include "ui/dialogs/auto_send.h"
#include "ui/dialogs/countdown_window.h"
#include "ui/pages/document_page.h"
#include "ui/qt_text.h"
#include "ui_driver.h"

namespace ravonde {
namespace {

using testing::Click;
using testing::ClickCheckBox;
using testing::ClickLater;
using testing::FindWindow;
using testing::Pick;
using testing::PumpUntil;
using testing::Script;
using testing::VisibleMessageBox;
using testing::Watchdog;

TForm_AutoSend* AutoSendDialog() {
  return qobject_cast<TForm_AutoSend*>(FindWindow("TForm_AutoSend"));
}
TForm_Timer* CountdownWindow() {
  return qobject_cast<TForm_Timer*>(FindWindow("TForm_Timer"));
}

// The texts a label showed on the screen, each change once.
class PaintedTexts : public QObject {
 public:
  // The label becomes the parent, so the filter lives as long as the label and nobody else deletes
  // it. The list is the caller's and must outlive the label.
  PaintedTexts(QLabel* label, QStringList& texts) : QObject(label), label_(label), texts_(texts) {
    texts_ << label->text();
    label->installEventFilter(this);
  }
  bool eventFilter(QObject*, QEvent* event) override {
    // After the first text, one counts only when the label is painted with it: a text replaced
    // before any paint is not recorded, and a repaint of the same text adds nothing. Returning
    // false lets the label go on and paint itself.
    if (event->type() == QEvent::Paint && texts_.back() != label_->text()) {
      texts_ << label_->text();
    }
    return false;
  }

 private:
  QLabel* label_;
  QStringList& texts_;
};

// Runs Countdown twice: a count of one second that runs out and gives true, then one of 300
// seconds that the button ends and that gives false. Countdown blocks until its window is gone, so
// whatever is checked about the window is copied out by a script step while it is open.
TEST(CountdownWindowTest, CountsDownToZeroAtTheTopOfTheScreenOrIsCancelled) {
  Watchdog watchdog{60};
  QStringList shown;
  QRect place;
  QRect screen;
  Qt::WindowFlags flags;
  Script script;
  script.Then(
      "the countdown", [] { return CountdownWindow() != nullptr; },
      [&] {
        TForm_Timer& w = *CountdownWindow();
        new PaintedTexts(w.Label1, shown);
        place = w.geometry();
        screen = w.screen()->geometry();
        flags = w.windowFlags();
      });
  bool ranOut = false;
  // The title contains a percent sign followed by a space; the expected texts below show it
  // unchanged, so CountdownPattern must keep a title from being taken as part of the pattern.
  ASSERT_EQ(script.Run([&] { ranOut = Countdown(1, CountdownPattern(Ansi("满100减20% 收纳盒"))); }),
            "");
  EXPECT_TRUE(ranOut);
  // One second gives two texts, 1 and then 0: the zero has to be painted before the window goes
  // away.
  EXPECT_EQ(shown, (QStringList{QStringLiteral("1 秒后发送 [满100减20% 收纳盒]..."),
                                QStringLiteral("0 秒后发送 [满100减20% 收纳盒]...")}));
  EXPECT_EQ(place.size(), QSize(400, 60));
  EXPECT_EQ(place.top(), screen.top());
  // Centres are whole pixels, so halving may round differently: a 400 pixel window at x 440 has
  // its centre at 639, a 1281 pixel screen at 640.
  EXPECT_LE(std::abs(place.center().x() - screen.center().x()), 1);
  EXPECT_TRUE(flags.testFlag(Qt::FramelessWindowHint));
  EXPECT_TRUE(flags.testFlag(Qt::WindowStaysOnTopHint));

  // "取消发送" ends the count before its time; a long title wraps inside the window.
  QString text;
  Script cancel;
  cancel.Then(
      "the countdown", [] { return CountdownWindow() != nullptr; },
      [&] {
        TForm_Timer& w = *CountdownWindow();
        text = w.Label1->text();
        std::cout << "countdown window screenshot: "
                  << testing::SaveScreenshot(&w, "countdown_window") << "\n";
        Click(w.Button1);
      });
  bool result = true;
  const std::string title = Ansi("夏季新款纯棉短袖T恤男士宽松大码潮流百搭半袖上衣 券后29.9元");
  // 300 seconds are more than the watchdog's 60, so the test can pass only if the button ends the
  // count.
  ASSERT_EQ(cancel.Run([&] { result = Countdown(300, CountdownPattern(title)); }), "");
  EXPECT_FALSE(result);
  EXPECT_EQ(text, QStringLiteral("300 秒后发送 [") + FromAnsi(title) + QStringLiteral("]..."));
}

// The signed-in main window on its material library page, with group sending recorded instead of
// typed into chat clients: what each send would send, and how the main window stood meanwhile.
class TimedSendingTest : public ::testing::Test {
 protected:
  struct Send {
    bool qq;
    bool weixin;
    std::string content;  // UTF-8
    bool windowVisible;
    bool timerActive;
  };

  void SetUp() override {
    TForm_Main& form = window_.form();
    // Takes the place of the real send for the whole test. The record is made before showNormal,
    // which makes the window visible and would otherwise turn windowVisible true for each send.
    form.RunSendQQWX = [this, &form](bool qq, bool weixin) {
      sends_.push_back({qq, weixin, AnsiToUtf8Text(window_.context().session.QQRichEdit->GetText()),
                        form.isVisible(), form.Timer1->isActive()});
      // As the real send does when it ends.
      form.showNormal();
      return false;
    };
  }

  DocumentPage& Page() { return *window_.form().PageDocument; }
  QTableWidget& List() { return *Page().ListView4; }

  void Store(int64_t id, const std::string& title, const std::string& html) {
    TAuction product;
    product.id = id;
    product.title = Ansi(title);
    window_.context().member.Library()->SaveText(product, Ansi(html), true);
  }
  void Open() {
    Click(window_.form().ImageEx26);
    ASSERT_TRUE(
        PumpUntil([this] { return window_.form().Notebook1->currentWidget() == &Page(); }, 10000));
  }

  // Declared first and so destroyed last: the time limit covers signing in and closing the window
  // as well as the test itself.
  Watchdog watchdog_{180};
  testing::SignedInWindow window_;
  std::vector<Send> sends_;
};

// Covers the ways a run ends before it begins: no ticked line, an interval of zero, no target and
// a cancelled dialog. The checks at the end prove that none of them sent anything or left the main
// window hidden.
TEST_F(TimedSendingTest, NothingStartsWithoutTickedLinesOrWithARefusedDialog) {
  Store(1, "春季连衣裙", "连衣裙文案");
  Store(2, "纯棉T恤", "T恤文案");
  Open();
  Click(Page().Button4);  // every line was ticked: now none is

  QString refusal;
  QMessageBox::Icon icon = QMessageBox::NoIcon;
  Script none;
  none.Then(
      "the message box", [] { return VisibleMessageBox() != nullptr; },
      [&] {
        refusal = VisibleMessageBox()->text();
        icon = VisibleMessageBox()->icon();
        Click(VisibleMessageBox()->button(QMessageBox::Ok));
      });
  ASSERT_EQ(none.Run([&] { Click(Page().Button7); }), "");
  EXPECT_EQ(refusal,
            QStringLiteral("您尚未选择需要发布的内容。\r\n\r\n请在素材列表中勾选需要发布的内容。"));
  EXPECT_EQ(icon, QMessageBox::Critical);
  // The window's focus: which window is active after the box is the window manager's call.
  EXPECT_EQ(window_.form().focusWidget(), &List()) << "the list gets the focus";

  // The dialog refuses an interval of 0 seconds and a send without targets, and stays.
  Click(Page().Button3);
  // What the dialog offers when it opens. The defaults of the last four members differ from what
  // the test expects, so a step that never ran cannot pass for a dialog with the right values.
  struct Shown {
    QString title;
    QTime time;
    QString format;
    QString hint;
    QStringList orders;
    int order = -1;
    bool once = true;
    bool qq = false;
    bool weixin = false;
  } shown;
  QStringList refusals;
  bool pickerFocused = false;
  bool stayed = false;
  auto answer = [&] {
    refusals << VisibleMessageBox()->text();
    Click(VisibleMessageBox()->button(QMessageBox::Ok));
  };
  Script script;
  script
      .Then(
          "the dialog", [] { return AutoSendDialog() != nullptr; },
          [&] {
            TForm_AutoSend& d = *AutoSendDialog();
            std::cout << "timed sending dialog screenshot: "
                      << testing::SaveScreenshot(&d, "auto_send_dialog") << "\n";
            shown = {d.windowTitle(),
                     d.DateTimePicker1->time(),
                     d.DateTimePicker1->displayFormat(),
                     d.DateTimePicker1->toolTip(),
                     {},
                     d.ComboBox1->currentIndex(),
                     d.CheckBox1->isChecked(),
                     d.CheckBox2->isChecked(),
                     d.CheckBox3->isChecked()};
            for (int i = 0; i < d.ComboBox1->count(); ++i) shown.orders << d.ComboBox1->itemText(i);
            d.DateTimePicker1->setTime(QTime(0, 0, 0));
            // The refusal opens a modal box inside the click. A direct Click would not return
            // until the box is closed, and the script polls its next step only after this action
            // returns, so nobody would close it.
            ClickLater(d.Button1);
          })
      .Then(
          "the refusal of the interval", [] { return VisibleMessageBox() != nullptr; }, answer)
      .Then(
          "the dialog again",
          [] { return VisibleMessageBox() == nullptr && AutoSendDialog() != nullptr; },
          [&] {
            TForm_AutoSend& d = *AutoSendDialog();
            pickerFocused = d.focusWidget() == d.DateTimePicker1;
            // One second is a valid interval, so the next refusal can only be about the targets.
            // Both target boxes start ticked, and one click on each clears it.
            d.DateTimePicker1->setTime(QTime(0, 0, 1));
            ClickCheckBox(d.CheckBox2);
            ClickCheckBox(d.CheckBox3);
            ClickLater(d.Button1);
          })
      .Then(
          "the refusal of no targets", [] { return VisibleMessageBox() != nullptr; }, answer)
      .Then(
          "the dialog once more",
          [] { return VisibleMessageBox() == nullptr && AutoSendDialog() != nullptr; },
          [&] {
            // Reached only when the dialog is still visible after the second refusal; the second
            // button then leaves it without starting a run.
            stayed = true;
            Click(AutoSendDialog()->Button2);
          });
  ASSERT_EQ(script.Run([&] { Click(Page().Button7); }), "");
  EXPECT_EQ(shown.title, QStringLiteral("定时发送设置..."));
  EXPECT_EQ(shown.time, QTime(0, 5, 0));
  EXPECT_EQ(shown.format, "HH:mm:ss");
  EXPECT_EQ(shown.hint, QStringLiteral("时:分:秒"));
  EXPECT_EQ(shown.orders, (QStringList{QStringLiteral("随机"), QStringLiteral("顺序")}));
  EXPECT_EQ(shown.order, 0);
  EXPECT_FALSE(shown.once);
  EXPECT_TRUE(shown.qq);
  EXPECT_TRUE(shown.weixin);
  EXPECT_EQ(refusals, (QStringList{QStringLiteral("发送间隔必须大于 0 秒。"),
                                   QStringLiteral("必须选择至少一个群发目标。")}));
  EXPECT_TRUE(pickerFocused);
  EXPECT_TRUE(stayed);
  EXPECT_TRUE(sends_.empty());
  EXPECT_TRUE(window_.form().isVisible());
}

// Runs one pass over two of three lines, in order and to one target, and checks each recorded
// send; then starts a second run and cancels it at its first countdown.
TEST_F(TimedSendingTest, SendsEachTickedLineInListOrderOnceWhileTheWindowIsHidden) {
  Store(1, "满100减20% 收纳盒", "收纳盒的文案");
  Store(2, "纯棉T恤", "T恤的文案");
  Store(3, "没有勾选的商品", "不发送的文案");
  Open();
  // The unticked line stays out of the run.
  std::vector<QString> titles;
  for (int r = 0; r < List().rowCount(); ++r) {
    if (List().item(r, 0)->text() == QStringLiteral("没有勾选的商品")) {
      List().item(r, 0)->setCheckState(Qt::Unchecked);
    } else {
      titles.push_back(List().item(r, 0)->text());
    }
  }
  ASSERT_EQ(titles.size(), 2u);
  // Started by hand so that the test can tell that the run stops the timer during the sends and
  // that it is active again afterwards.
  window_.form().Timer1->start();

  auto countdown = [](const QString& title) {
    return QStringLiteral("1 秒后发送 [") + title + QStringLiteral("]...");
  };
  size_t sentBeforeSecond = 0;
  bool hiddenAtSecond = false;
  Script script;
  script
      .Then(
          "the dialog", [] { return AutoSendDialog() != nullptr; },
          [&] {
            TForm_AutoSend& d = *AutoSendDialog();
            d.DateTimePicker1->setTime(QTime(0, 0, 1));
            // Entry 1 is the fixed order; entry 0, the default, is random and would leave the
            // first title to chance.
            EXPECT_TRUE(Pick(d.ComboBox1, 1));
            // This box starts unticked and the next one ticked, so the clicks turn on a single
            // pass and turn off the qq target; weixin stays ticked.
            ClickCheckBox(d.CheckBox1);
            ClickCheckBox(d.CheckBox2);
            Click(d.Button1);
          })
      .Then(
          "the countdown of the first line",
          [&] {
            return CountdownWindow() != nullptr &&
                   CountdownWindow()->Label1->text() == countdown(titles[0]);
          },
          nullptr, 15000)
      .Then(
          "the countdown of the second line",
          [&] {
            return CountdownWindow() != nullptr &&
                   CountdownWindow()->Label1->text() == countdown(titles[1]);
          },
          [&] {
            sentBeforeSecond = sends_.size();
            // The recorded send has just shown the window again, so a hidden window here means
            // that the run hid it anew for the next line.
            hiddenAtSecond = !window_.form().isVisible();
          },
          15000);
  ASSERT_EQ(script.Run([&] { Click(Page().Button7); }), "");

  EXPECT_EQ(sentBeforeSecond, 1u);
  EXPECT_TRUE(hiddenAtSecond) << "the main window stays hidden between the sends";
  ASSERT_EQ(sends_.size(), 2u) << "once: the run ends after the last line";
  const std::map<QString, std::string> contents = {
      {QStringLiteral("满100减20% 收纳盒"), "收纳盒的文案"},
      {QStringLiteral("纯棉T恤"), "T恤的文案"}};
  for (size_t i = 0; i < sends_.size(); ++i) {
    SCOPED_TRACE(i);
    EXPECT_FALSE(sends_[i].qq);
    EXPECT_TRUE(sends_[i].weixin);
    EXPECT_NE(sends_[i].content.find(contents.at(titles[i])), std::string::npos)
        << sends_[i].content;
    EXPECT_FALSE(sends_[i].windowVisible);
    EXPECT_FALSE(sends_[i].timerActive);
  }
  EXPECT_TRUE(window_.form().isVisible());
  EXPECT_TRUE(window_.form().Timer1->isActive());

  // Cancelling the first countdown sends nothing and brings the window back.
  window_.form().Timer1->stop();
  Script cancel;
  cancel
      .Then(
          "the dialog", [] { return AutoSendDialog() != nullptr; },
          [] { Click(AutoSendDialog()->Button1); })
      .Then(
          "the countdown", [] { return CountdownWindow() != nullptr; },
          [] { Click(CountdownWindow()->Button1); });
  ASSERT_EQ(cancel.Run([&] { Click(Page().Button7); }), "");
  EXPECT_EQ(sends_.size(), 2u);
  EXPECT_TRUE(window_.form().isVisible());
  // The timer was stopped before this run, so finding it active shows that the end of a run starts
  // it, whatever its state was before.
  EXPECT_TRUE(window_.form().Timer1->isActive());
  EXPECT_EQ(List().rowCount(), 3) << "the run leaves the library alone";
}

}  // namespace
}  // namespace ravonde
