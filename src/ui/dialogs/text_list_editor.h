#pragma once

#include <QListWidget>
#include <QPushButton>
#include <QStringList>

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

}  // namespace ravonde
