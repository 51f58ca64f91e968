/*
 * Edits the signatures for group sends, with a switch for signing and one for the time mark.
 * EditSigner loads a TSigner into the widgets, runs the dialog and writes everything back only if
 * it was confirmed. CheckBox1 governs whether the other controls can be used, and UpdateEnabled
 * applies that on show and after each click.
 */
#include "ui/dialogs/signer.h"

#include <QHBoxLayout>
#include <QVBoxLayout>

#include "ui/dialogs/text_list_editor.h"
#include "ui/named.h"
#include "ui/qt_text.h"

namespace ravonde {

TForm_Signer::TForm_Signer(MessageBoxPresenter& messageBoxes, QWidget* parent) : QDialog(parent) {
  setObjectName("TForm_Signer");
  setWindowTitle(QStringLiteral("群发签名设置..."));
  setFixedSize(400, 320);

  CheckBox1 = Named(new QCheckBox(QStringLiteral("使用群发签名"), this), "CheckBox1");
  ListEditor = new TextListEditor(messageBoxes, QStringLiteral("添加签名..."),
                                  QStringLiteral("签名自动添加至群发内容底部。"), this);
  CheckBox2 = Named(new QCheckBox(QStringLiteral("添加时间标记"), this), "CheckBox2");
  // clicked is emitted for the user's clicks but not for setChecked(), so the state EditSigner
  // loads is applied in showEvent instead.
  connect(CheckBox1, &QCheckBox::clicked, this, &TForm_Signer::UpdateEnabled);

  Button1 = Named(new QPushButton(QStringLiteral("确定"), this), "Button1");
  Button1->setDefault(true);
  Button2 = Named(new QPushButton(QStringLiteral("取消"), this), "Button2");
  Button2->setAutoDefault(false);
  connect(Button1, &QPushButton::clicked, this, [this] {
    confirmed = true;
    accept();
  });
  connect(Button2, &QPushButton::clicked, this, &QDialog::reject);
  auto* buttons = new QHBoxLayout;
  buttons->addStretch();
  buttons->addWidget(Button1);
  buttons->addWidget(Button2);

  auto* layout = new QVBoxLayout(this);
  layout->addWidget(CheckBox1);
  layout->addWidget(ListEditor, 1);
  layout->addWidget(CheckBox2);
  layout->addLayout(buttons);
}

void TForm_Signer::showEvent(QShowEvent* event) {
  QDialog::showEvent(event);
  UpdateEnabled();
}

// Disables the list, its two buttons and CheckBox2 one by one. Disabling changes no content: the
// entries and the tick stay as they were. The casts give the braced list one element type, which
// the loop needs to deduce it.
void TForm_Signer::UpdateEnabled() {
  const bool on = CheckBox1->isChecked();
  for (QWidget* control :
       {static_cast<QWidget*>(ListEditor->ListBoxEntries),
        static_cast<QWidget*>(ListEditor->ButtonAdd),
        static_cast<QWidget*>(ListEditor->ButtonDelete), static_cast<QWidget*>(CheckBox2)}) {
    control->setEnabled(on);
  }
}

bool EditSigner(MessageBoxPresenter& messageBoxes, TSigner& signer, QWidget* parent) {
  TForm_Signer dialog(messageBoxes, parent);
  dialog.CheckBox1->setChecked(signer.UseSign);
  dialog.CheckBox2->setChecked(signer.UseSignTime);
  QStringList signs;
  for (const std::string& sign : signer.Signs) signs << FromAnsi(sign);
  dialog.ListEditor->SetEntries(signs);

  dialog.exec();
  if (!dialog.confirmed) return false;
  // The time mark and signatures are stored even when signing is off, so switching it on again in
  // a later dialog finds them. Signs is cleared first, since appending to the old entries would
  // duplicate them.
  signer.UseSign = dialog.CheckBox1->isChecked();
  signer.UseSignTime = dialog.CheckBox2->isChecked();
  signer.Signs.clear();
  for (const QString& sign : dialog.ListEditor->Entries()) signer.Signs.push_back(ToAnsi(sign));
  return true;
}

}  // namespace ravonde
