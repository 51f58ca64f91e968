/*
 * Places windows on the desktop and gives borderless dialogs a painted edge; FramedDialog calls
 * PaintFrame after the base class has painted, so the frame lies on top.
 */
#include "ui/window_frame.h"

#include <QGuiApplication>
#include <QPainter>
#include <QScreen>

namespace ravonde {

void CenterOnDesktop(QWidget* window) {
  QScreen* screen =
      window->screen() != nullptr ? window->screen() : QGuiApplication::primaryScreen();
  if (screen == nullptr) return;
  QRect desktop = screen->availableGeometry();
  QSize size = window->frameGeometry().size();
  window->move(desktop.center() - QPoint(size.width() / 2, size.height() / 2));
}

void PaintFrame(QWidget* widget, const QColor& colour) {
  QPainter painter(widget);
  painter.setPen(colour);
  // A one-pixel pen draws the right and bottom edges one pixel outside the rectangle, so it is
  // shrunk by one to stay visible.
  painter.drawRect(widget->rect().adjusted(0, 0, -1, -1));
}

FramedDialog::FramedDialog(const QColor& frame, QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::FramelessWindowHint), frame_(frame) {
  setAutoFillBackground(true);
}

void FramedDialog::paintEvent(QPaintEvent* event) {
  QDialog::paintEvent(event);
  PaintFrame(this, frame_);
}

}  // namespace ravonde
