#pragma once

#include <QLineEdit>

namespace ravonde {

// The keyword box of the search and coupon library pages. Its prompt is its text, not a
// placeholder: it empties when the box gets the focus and comes back when the box loses it
// empty, so a search started without typing searches for the prompt. Enter asks for the search,
// Escape selects the text; its context menu cuts and copies only a selection.
class KeywordBox : public QLineEdit {
  Q_OBJECT
 public:
  explicit KeywordBox(QWidget* parent = nullptr);

  static const QString& Prompt();

 signals:
  void SearchRequested();

 protected:
  void focusInEvent(QFocusEvent* event) override;
  void focusOutEvent(QFocusEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  void contextMenuEvent(QContextMenuEvent* event) override;
};

}  // namespace ravonde
