/*
 * Keeps a list of texts in the list widget itself, with no second copy beside it. SetEntries fills
 * the rows, the two buttons change them through AddClick and DeleteClick, and Entries reads them
 * back from top to bottom, so a caller gets what is on screen at that moment.
 */
#include "ui/dialogs/text_list_editor.h"

#include <QHBoxLayout>
#include <QVBoxLayout>

#include "ui/dialogs/input_box.h"

namespace ravonde {

TextListEditor::TextListEditor(MessageBoxPresenter& messageBoxes, const QString& addCaption,
                               const QString& addPrompt, QWidget* parent)
    : QWidget(parent), messageBoxes_(messageBoxes), addCaption_(addCaption), addPrompt_(addPrompt) {
  setObjectName("TextListEditor");
  ListBoxEntries = new QListWidget(this);
  ListBoxEntries->setObjectName("ListBoxEntries");
  ListBoxEntries->setSelectionMode(QAbstractItemView::ExtendedSelection);
  ButtonAdd = new QPushButton(QStringLiteral("添加"), this);
  ButtonAdd->setObjectName("ButtonAdd");
  // Inside a QDialog a push button is auto-default unless told otherwise, so Enter could press
  // this one instead of the dialog's confirming button.
  ButtonAdd->setAutoDefault(false);
  ButtonDelete = new QPushButton(QStringLiteral("删除"), this);
  ButtonDelete->setObjectName("ButtonDelete");
  ButtonDelete->setAutoDefault(false);

  auto* buttons = new QVBoxLayout;
  buttons->addWidget(ButtonAdd);
  buttons->addWidget(ButtonDelete);
  buttons->addStretch();
  auto* layout = new QHBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->addWidget(ListBoxEntries, 1);
  layout->addLayout(buttons);

  connect(ButtonAdd, &QPushButton::clicked, this, &TextListEditor::AddClick);
  connect(ButtonDelete, &QPushButton::clicked, this, &TextListEditor::DeleteClick);
}

QStringList TextListEditor::Entries() const {
  QStringList entries;
  for (int i = 0; i < ListBoxEntries->count(); ++i) entries << ListBoxEntries->item(i)->text();
  return entries;
}

void TextListEditor::SetEntries(const QStringList& entries) {
  ListBoxEntries->clear();
  ListBoxEntries->addItems(entries);
}

void TextListEditor::AddClick() {
  QString text;
  // A cancelled prompt gives false and leaves the list as it was.
  if (InputText(messageBoxes_, text, addCaption_, addPrompt_, false, this)) {
    ListBoxEntries->addItem(text);  // duplicates are allowed
  }
}

void TextListEditor::DeleteClick() {
  // From the bottom up, so that the rows still to delete keep their places.
  for (int i = ListBoxEntries->count() - 1; i >= 0; --i) {
    // takeItem hands the item over to the caller, so it has to be deleted here. With rows 1 and 3
    // selected, row 3 goes first and row 1 is still row 1.
    if (ListBoxEntries->item(i)->isSelected()) delete ListBoxEntries->takeItem(i);
  }
}

}  // namespace ravonde
