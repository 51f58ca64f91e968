/*
 * Edits the WeChat target names and the wait between pictures. EditWeixinSet copies the set into
 * the dialog, runs it and copies the result back only when confirmed was set by Button1. The
 * target list is kept by a TextListEditor, through SetEntries and Entries, and text is converted
 * between ANSI and QString at this border. The interval travels as a list index, not as a number
 * of seconds.
 */
#include "ui/dialogs/set_weixin.h"

#include <QHBoxLayout>
#include <QVBoxLayout>

#include "ui/dialogs/text_list_editor.h"
#include "ui/named.h"
#include "ui/qt_text.h"

namespace ravonde {

TForm_SetWeixin::TForm_SetWeixin(MessageBoxPresenter& messageBoxes, QWidget* parent)
    : QDialog(parent) {
  setObjectName("TForm_SetWeixin");
  setWindowTitle(QStringLiteral("微信群发设置..."));
  setFixedSize(400, 330);

  GroupBox1 = Named(new QGroupBox(QStringLiteral("群发目标"), this), "GroupBox1");
  ListEditor = new TextListEditor(
      messageBoxes, QStringLiteral("添加微信群发目标..."),
      QStringLiteral("群发目标可以是微信联系人，也可以是微信群。可以使用全称，也可使用部分名称，"
                     "甚至可以使用拼音缩写。"),
      GroupBox1);
  auto* targets = new QVBoxLayout(GroupBox1);
  targets->addWidget(ListEditor);

  GroupBox2 = Named(new QGroupBox(QStringLiteral("间隔"), this), "GroupBox2");
  Label1 = Named(new QLabel(QStringLiteral("图片发送间隔"), GroupBox2), "Label1");
  ComboBox1 = Named(new QComboBox(GroupBox2), "ComboBox1");
  ComboBox1->addItem(QStringLiteral("0.5秒"));
  // Index 0 is half a second and index n is n seconds, so the default index 3 shows three seconds.
  // Changing the order or adding an item in between would alter the meaning of intervals already
  // held in a TWeixinSet.
  for (int seconds = 1; seconds <= 10; ++seconds) {
    ComboBox1->addItem(QString::number(seconds) + QStringLiteral("秒"));
  }
  ComboBox1->setCurrentIndex(kDefaultInterval);
  ComboBox1->setMinimumWidth(90);
  auto* interval = new QHBoxLayout(GroupBox2);
  interval->addWidget(Label1);
  interval->addWidget(ComboBox1);
  interval->addStretch();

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
  layout->addWidget(GroupBox1, 1);
  layout->addWidget(GroupBox2);
  layout->addLayout(buttons);
}

bool EditWeixinSet(MessageBoxPresenter& messageBoxes, TWeixinSet& set, QWidget* parent) {
  TForm_SetWeixin dialog(messageBoxes, parent);
  QStringList targets;
  for (const std::string& target : set.Targets) targets << FromAnsi(target);
  dialog.ListEditor->SetEntries(targets);
  // The list has indexes 0 to 10. A larger value, say 20, leaves the constructor's default of 3 in
  // place, and confirming then writes 3 to the set.
  if (set.Interval < dialog.ComboBox1->count()) dialog.ComboBox1->setCurrentIndex(set.Interval);

  dialog.exec();
  if (!dialog.confirmed) return false;
  // The names are rebuilt from the editor rather than merged, so removals and order carry over.
  set.Targets.clear();
  for (const QString& target : dialog.ListEditor->Entries()) set.Targets.push_back(ToAnsi(target));
  set.Interval = static_cast<uint8_t>(dialog.ComboBox1->currentIndex());
  return true;
}

}  // namespace ravonde
