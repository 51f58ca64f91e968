#pragma once

#include <QComboBox>
#include <QDialog>
#include <QGroupBox>
#include <QLabel>
#include <QPushButton>
#include <cstdint>
#include <string>
#include <vector>

namespace ravonde {

class MessageBoxPresenter;
class TextListEditor;

// What the WeChat dialog edits: the target names (ANSI text, in order) and the picture interval,
// an index of the dialog's list.
struct TWeixinSet {
  std::vector<std::string> Targets;
  uint8_t Interval = 3;
};

// "微信群发设置...": the WeChat targets, each a contact or group as WeChat's search finds it,
// and the wait after each picture.
class TForm_SetWeixin : public QDialog {
  Q_OBJECT
 public:
  static constexpr int kDefaultInterval = 3;

  TForm_SetWeixin(MessageBoxPresenter& messageBoxes, QWidget* parent = nullptr);

  QGroupBox* GroupBox1;  // 群发目标
  TextListEditor* ListEditor;
  QGroupBox* GroupBox2;  // 间隔
  QLabel* Label1;
  QComboBox* ComboBox1;  // "0.5秒" .. "10秒"
  QPushButton* Button1;  // 确定
  QPushButton* Button2;  // 取消
  bool confirmed = false;
};

// Shows the dialog over set; true when it was confirmed, and only then is set overwritten. An
// interval that is no index of the list shows the default.
bool EditWeixinSet(MessageBoxPresenter& messageBoxes, TWeixinSet& set, QWidget* parent = nullptr);

}  // namespace ravonde
