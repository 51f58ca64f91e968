#pragma once

#include <QDialog>
#include <QListWidget>
#include <QPushButton>
#include <QStringList>
#include <string>
#include <vector>

namespace ravonde {

class MessageBoxPresenter;

// A list of texts with the buttons "添加" (one more entry, asked for through InputText) and
// "删除" (the selected entries); the list part of the WeChat target and signature dialogs.
class TextListEditor : public QWidget {
  Q_OBJECT
 public:
  // addCaption and addPrompt are what InputText shows when an entry is added.
  TextListEditor(MessageBoxPresenter& messageBoxes, const QString& addCaption,
                 const QString& addPrompt, QWidget* parent = nullptr);

  QStringList Entries() const;
  void SetEntries(const QStringList& entries);

  QListWidget* ListBoxEntries;
  QPushButton* ButtonAdd;
  QPushButton* ButtonDelete;

 private:
  void AddClick();
  void DeleteClick();

  MessageBoxPresenter& messageBoxes_;
  QString addCaption_;
  QString addPrompt_;
};

// What one list dialog edits and asks.
struct TextListDialogTexts {
  QString caption;
  QString addCaption;
  QString addPrompt;
};

// A modal dialog with a TextListEditor over the entries and "确定" / "取消". True when it was
// confirmed; only then are entries (ANSI text) replaced by the dialog's list.
bool EditTextList(MessageBoxPresenter& messageBoxes, const TextListDialogTexts& texts,
                  std::vector<std::string>& entries, QWidget* parent = nullptr);

}  // namespace ravonde
