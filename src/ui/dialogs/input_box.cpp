/*
 * Asks for one text in a modal dialog and hands it back only if the user confirms it. InputText
 * fills in caption, prompt and starting text, runs the dialog and reads confirmed and Text()
 * afterwards. The field in use is fixed at construction by multiline_, and Field() and Text() both
 * choose by it, so focus and content concern the same widget.
 */
#include "ui/dialogs/input_box.h"

#include <QScreen>

#include "base/codepage.h"
#include "base/message_box.h"

namespace ravonde {

TForm_InputBox::TForm_InputBox(MessageBoxPresenter& messageBoxes, bool multiline, QWidget* parent)
    : QDialog(parent), messageBoxes_(messageBoxes), multiline_(multiline) {
  setObjectName("TForm_InputBox");
  setWindowTitle(QStringLiteral("请输入..."));
  setFixedSize(400, multiline ? 190 : 146);

  Label1 = new QLabel(this);
  Label1->setObjectName("Label1");
  Label1->setWordWrap(true);
  Label1->setAlignment(Qt::AlignLeft | Qt::AlignTop);
  Label1->setGeometry(8, 8, 305, 57);

  Edit1 = new QLineEdit(this);
  Edit1->setObjectName("Edit1");
  Edit1->setGeometry(8, 80, 384, 20);
  Memo1 = new QPlainTextEdit(this);
  Memo1->setObjectName("Memo1");
  Memo1->setGeometry(8, 80, 384, 62);
  Memo1->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  // Both fields exist in either mode and start at the same place, so code may touch Edit1 and
  // Memo1 without a null check; only the one for the mode is shown.
  Edit1->setVisible(!multiline);
  Memo1->setVisible(multiline);

  Button3 = new QPushButton(QStringLiteral("确定"), this);
  Button3->setObjectName("Button3");
  Button3->setGeometry(320, 6, 75, 25);
  Button3->setDefault(true);
  Button4 = new QPushButton(QStringLiteral("取消"), this);
  Button4->setObjectName("Button4");
  Button4->setGeometry(320, 38, 75, 25);
  Button4->setAutoDefault(false);
  connect(Button3, &QPushButton::clicked, this, &TForm_InputBox::Button3Click);
  connect(Button4, &QPushButton::clicked, this, &QDialog::reject);
}

QWidget* TForm_InputBox::Field() const {
  // The cast gives both branches a common type; QPlainTextEdit* and QLineEdit* do not convert to
  // each other.
  return multiline_ ? static_cast<QWidget*>(Memo1) : Edit1;
}

QString TForm_InputBox::Text() const {
  return multiline_ ? Memo1->toPlainText() : Edit1->text();
}

// Fills both fields, so the text is in the visible one whatever the mode.
void TForm_InputBox::SetText(const QString& text) {
  Edit1->setText(text);
  Memo1->setPlainText(text);
}

void TForm_InputBox::showEvent(QShowEvent* event) {
  QDialog::showEvent(event);
  if (QScreen* screen = this->screen()) {
    move(screen->availableGeometry().center() - rect().center());
  }
  activateWindow();
  Field()->setFocus();
}

// Only a wholly empty text is refused; one made of blanks passes. confirmed is set just before
// accept(), so closing the dialog otherwise leaves it false.
void TForm_InputBox::Button3Click() {
  if (Text().isEmpty()) {
    messageBoxes_.Present(Ansi("请输入您需要的内容。"), kMessageError, kButtonOk,
                          DefaultMessageCaption(kMessageError));
    Field()->setFocus();
    return;
  }
  confirmed = true;
  accept();
}

bool InputText(MessageBoxPresenter& messageBoxes, QString& value, const QString& caption,
               const QString& prompt, bool multiline, QWidget* parent) {
  TForm_InputBox dialog(messageBoxes, multiline, parent);
  dialog.setWindowTitle(caption);
  dialog.Label1->setText(prompt);
  dialog.SetText(value);
  dialog.exec();
  // value is written only here, so a cancelled edit is dropped with the dialog.
  if (dialog.confirmed) value = dialog.Text();
  return dialog.confirmed;
}

}  // namespace ravonde
