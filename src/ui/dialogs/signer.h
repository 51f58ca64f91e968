#pragma once

#include <QCheckBox>
#include <QDialog>
#include <QPushButton>
#include <string>
#include <vector>

namespace ravonde {

class MessageBoxPresenter;
class TextListEditor;

// What the signature dialog edits: whether sends are signed, the signatures (ANSI text, in
// order) and whether the time goes under the signature.
struct TSigner {
  bool UseSign = false;
  std::vector<std::string> Signs;
  bool UseSignTime = false;
};

// "群发签名设置...": the signatures, one of which is added at random under every group send.
// The list and the time option can be changed only while signing is on; switching it off keeps
// them for later.
class TForm_Signer : public QDialog {
  Q_OBJECT
 public:
  TForm_Signer(MessageBoxPresenter& messageBoxes, QWidget* parent = nullptr);

  QCheckBox* CheckBox1;  // 使用群发签名
  TextListEditor* ListEditor;
  QCheckBox* CheckBox2;  // 添加时间标记
  QPushButton* Button1;  // 确定
  QPushButton* Button2;  // 取消
  bool confirmed = false;

 protected:
  void showEvent(QShowEvent* event) override;

 private:
  void UpdateEnabled();
};

// Shows the dialog over signer; true when it was confirmed, and only then is signer overwritten.
bool EditSigner(MessageBoxPresenter& messageBoxes, TSigner& signer, QWidget* parent = nullptr);

}  // namespace ravonde
