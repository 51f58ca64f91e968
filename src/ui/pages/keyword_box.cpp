/*
 * A line edit that keeps its prompt as real text and swaps it on focus changes.
 */
#include "ui/pages/keyword_box.h"

#include <QContextMenuEvent>
#include <QKeyEvent>
#include <QMenu>

namespace ravonde {

KeywordBox::KeywordBox(QWidget* parent) : QLineEdit(Prompt(), parent) {}

const QString& KeywordBox::Prompt() {
  static const QString prompt = QStringLiteral("请输入要检索的商品名称");
  return prompt;
}

void KeywordBox::focusInEvent(QFocusEvent* event) {
  // The comparison is by text alone, so a prompt typed in by hand is cleared as well.
  if (text() == Prompt()) clear();
  QLineEdit::focusInEvent(event);
}

void KeywordBox::focusOutEvent(QFocusEvent* event) {
  if (text().isEmpty()) setText(Prompt());
  QLineEdit::focusOutEvent(event);
}

void KeywordBox::keyPressEvent(QKeyEvent* event) {
  switch (event->key()) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
      // Enter does not reach QLineEdit, so its own returnPressed is not emitted; listeners use
      // SearchRequested.
      emit SearchRequested();
      return;
    case Qt::Key_Escape:
      selectAll();
      return;
    default:
      QLineEdit::keyPressEvent(event);
  }
}

void KeywordBox::contextMenuEvent(QContextMenuEvent* event) {
  QMenu menu(this);
  menu.setObjectName("KeywordMenu");
  QAction* cut = menu.addAction(QStringLiteral("剪切(&X)"), this, &QLineEdit::cut);
  QAction* copy = menu.addAction(QStringLiteral("复制(&C)"), this, &QLineEdit::copy);
  // Decided once before the menu opens, which is enough because the menu is built anew for each
  // request.
  cut->setEnabled(hasSelectedText());
  copy->setEnabled(hasSelectedText());
  menu.addAction(QStringLiteral("粘贴(&V)"), this, &QLineEdit::paste);
  menu.addAction(QStringLiteral("全选(&A)"), this, &QLineEdit::selectAll);
  menu.exec(event->globalPos());
}

}  // namespace ravonde
