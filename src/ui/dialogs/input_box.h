#pragma once

#include <QDialog>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>

namespace ravonde {

class MessageBoxPresenter;

// The dialog that asks for one text, on one line (Edit1) or on several (Memo1); exactly one of
// the two fields is shown. "确定" with an empty field is refused and the dialog stays open.
class TForm_InputBox : public QDialog {
  Q_OBJECT
 public:
  TForm_InputBox(MessageBoxPresenter& messageBoxes, bool multiline, QWidget* parent = nullptr);

  // The text of the visible field.
  QString Text() const;
  void SetText(const QString& text);

  QLabel* Label1;
  QLineEdit* Edit1;
  QPlainTextEdit* Memo1;
  QPushButton* Button3;
  QPushButton* Button4;
  bool confirmed = false;

 protected:
  void showEvent(QShowEvent* event) override;

 private:
  void Button3Click();
  QWidget* Field() const;

  MessageBoxPresenter& messageBoxes_;
  bool multiline_;
};

// Asks for one text with the caption and the prompt given, starting from value. True when the
// user confirmed a non-empty text, which then replaces value; false leaves value as it was.
bool InputText(MessageBoxPresenter& messageBoxes, QString& value, const QString& caption,
               const QString& prompt, bool multiline, QWidget* parent = nullptr);

}  // namespace ravonde
