/*
 * Builds the dialog for timed sending and turns what the user leaves in it into
 * TimedSendingOptions. RunTimedDialog runs it modally and then reads the widgets directly, while
 * Button1Click checks the input and is the one place that sets interval. A cancelled dialog
 * therefore comes back with an interval of 0, which a caller must test before it uses the other
 * fields.
 */
#include "ui/dialogs/auto_send.h"
#include "ui/named.h"

#include "base/codepage.h"
#include "base/message_box.h"

namespace ravonde {

TForm_AutoSend::TForm_AutoSend(MessageBoxPresenter& messageBoxes, QWidget* parent)
    : QDialog(parent), messageBoxes_(messageBoxes) {
  setObjectName("TForm_AutoSend");
  setWindowTitle(QStringLiteral("定时发送设置..."));
  setFixedSize(320, 170);

  Label1 = Named(new QLabel(QStringLiteral("发送间隔:"), this), "Label1");
  Label1->setGeometry(16, 16, 76, 26);
  DateTimePicker1 = Named(new QTimeEdit(this), "DateTimePicker1");
  DateTimePicker1->setGeometry(96, 16, 110, 26);
  DateTimePicker1->setDisplayFormat(QStringLiteral("HH:mm:ss"));
  DateTimePicker1->setToolTip(QStringLiteral("时:分:秒"));
  DateTimePicker1->setTime(QTime(0, 5, 0));

  Label2 = Named(new QLabel(QStringLiteral("选择顺序:"), this), "Label2");
  Label2->setGeometry(16, 52, 76, 26);
  ComboBox1 = Named(new QComboBox(this), "ComboBox1");
  ComboBox1->setGeometry(96, 52, 110, 26);
  ComboBox1->addItems({QStringLiteral("随机"), QStringLiteral("顺序")});
  // RunTimedDialog casts the box's index back to a TimedOrder, so the items must stand in the
  // order of that enum's values.
  ComboBox1->setCurrentIndex(static_cast<int>(TimedOrder::kRandom));
  CheckBox1 = Named(new QCheckBox(QStringLiteral("仅一次"), this), "CheckBox1");
  CheckBox1->setGeometry(220, 52, 90, 26);

  Label3 = Named(new QLabel(QStringLiteral("群发目标:"), this), "Label3");
  Label3->setGeometry(16, 88, 76, 26);
  CheckBox2 = Named(new QCheckBox(QStringLiteral("QQ"), this), "CheckBox2");
  CheckBox2->setGeometry(96, 88, 70, 26);
  CheckBox2->setChecked(true);
  CheckBox3 = Named(new QCheckBox(QStringLiteral("微信"), this), "CheckBox3");
  CheckBox3->setGeometry(170, 88, 70, 26);
  CheckBox3->setChecked(true);

  Button1 = Named(new QPushButton(QStringLiteral("开始发送"), this), "Button1");
  Button1->setGeometry(144, 132, 80, 26);
  Button1->setDefault(true);
  Button2 = Named(new QPushButton(QStringLiteral("取消"), this), "Button2");
  Button2->setGeometry(230, 132, 80, 26);
  Button2->setAutoDefault(false);
  connect(Button1, &QPushButton::clicked, this, &TForm_AutoSend::Button1Click);
  connect(Button2, &QPushButton::clicked, this, &QDialog::reject);
}

void TForm_AutoSend::Button1Click() {
  // Rounds milliseconds to the nearest second: the default 00:05:00 is 300000 ms, and (300000 +
  // 500) / 1000 gives 300. Zero is refused because it marks a dialog that was not confirmed.
  const int seconds = (DateTimePicker1->time().msecsSinceStartOfDay() + 500) / 1000;
  if (seconds == 0) {
    messageBoxes_.Present(Ansi("发送间隔必须大于 0 秒。"), kMessageError, kButtonOk,
                          DefaultMessageCaption(kMessageError));
    DateTimePicker1->setFocus();
    return;
  }
  // A refusal leaves the dialog open and interval at 0, so cancelling afterwards still reads as
  // not confirmed.
  if (!CheckBox2->isChecked() && !CheckBox3->isChecked()) {
    messageBoxes_.Present(Ansi("必须选择至少一个群发目标。"), kMessageError, kButtonOk,
                          DefaultMessageCaption(kMessageError));
    return;
  }
  interval = seconds;
  accept();
}

TimedSendingOptions RunTimedDialog(MessageBoxPresenter& messageBoxes, QWidget* parent) {
  TForm_AutoSend dialog(messageBoxes, parent);
  // The result of exec() is not needed, as interval carries it. Order, once and targets are copied
  // even after a cancel.
  dialog.exec();
  TimedSendingOptions options;
  options.interval = dialog.interval;
  options.order = static_cast<TimedOrder>(dialog.ComboBox1->currentIndex());
  options.once = dialog.CheckBox1->isChecked();
  options.sendQQ = dialog.CheckBox2->isChecked();
  options.sendWeixin = dialog.CheckBox3->isChecked();
  return options;
}

}  // namespace ravonde
