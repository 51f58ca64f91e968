#pragma once

#include <QCheckBox>
#include <QComboBox>
#include <QDialog>
#include <QLabel>
#include <QPushButton>
#include <QTimeEdit>

#include "sending/timed_sending.h"

namespace ravonde {

class MessageBoxPresenter;

// "定时发送设置...": how often, in which order and to which targets the ticked material is sent.
// Starts with its defaults every time.
class TForm_AutoSend : public QDialog {
  Q_OBJECT
 public:
  TForm_AutoSend(MessageBoxPresenter& messageBoxes, QWidget* parent = nullptr);

  QLabel* Label1;
  QTimeEdit* DateTimePicker1;  // 发送间隔, "HH:mm:ss"
  QLabel* Label2;
  QComboBox* ComboBox1;  // 选择顺序: 随机, 顺序
  QCheckBox* CheckBox1;  // 仅一次
  QLabel* Label3;
  QCheckBox* CheckBox2;  // QQ
  QCheckBox* CheckBox3;  // 微信
  QPushButton* Button1;  // 开始发送
  QPushButton* Button2;  // 取消
  // Seconds of the confirmed interval; 0 while not confirmed.
  int interval = 0;

 private:
  void Button1Click();

  MessageBoxPresenter& messageBoxes_;
};

// Shows the dialog; what it confirmed, or an interval of 0 when it was not confirmed.
TimedSendingOptions RunTimedDialog(MessageBoxPresenter& messageBoxes, QWidget* parent = nullptr);

}  // namespace ravonde
