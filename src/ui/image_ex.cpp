/*
 * Turns raw mouse events into clicks on labels and into the dragging of a frameless window.
 * ClickLabel pairs a press with its release, while WindowDragger watches the same widgets through
 * an event filter and passes the events on, so a label can serve both.
 */
#include "ui/image_ex.h"

#include <QMouseEvent>
#include <QWindow>

namespace ravonde {

ClickLabel::ClickLabel(QWidget* parent) : QLabel(parent) {
  setCursor(Qt::PointingHandCursor);
}

void ClickLabel::DoMouseEnter() {
  emit OnMouseEnter(this);
}

void ClickLabel::DoMouseLeave() {
  emit OnMouseLeave(this);
}

void ClickLabel::enterEvent(QEnterEvent* event) {
  QLabel::enterEvent(event);
  DoMouseEnter();
}

void ClickLabel::leaveEvent(QEvent* event) {
  QLabel::leaveEvent(event);
  DoMouseLeave();
}

void ClickLabel::mousePressEvent(QMouseEvent* event) {
  // Accepted, so that the release comes back here; a dragger on the label has seen the press
  // through its event filter already.
  if (event->button() == Qt::LeftButton) {
    pressed_ = true;
    event->accept();
    return;
  }
  QLabel::mousePressEvent(event);
}

void ClickLabel::mouseReleaseEvent(QMouseEvent* event) {
  // A click needs a left press that began here and a left release inside the label; sliding off
  // before letting go cancels it.
  bool click =
      pressed_ && event->button() == Qt::LeftButton && rect().contains(event->position().toPoint());
  pressed_ = false;
  QLabel::mouseReleaseEvent(event);
  if (click) emit OnClick(this);
}

WindowDragger::WindowDragger(QWidget* window) : QObject(window), window_(window) {}

void WindowDragger::Watch(QWidget* widget) {
  widget->installEventFilter(this);
}

bool WindowDragger::eventFilter(QObject* watched, QEvent* event) {
  switch (event->type()) {
    case QEvent::MouseButtonPress: {
      auto* mouse = static_cast<QMouseEvent*>(event);
      if (mouse->button() == Qt::LeftButton) {
        grabbed_ = true;
        systemMove_ = false;
        // Where in the window it was grabbed. Pointer (500, 300) with the frame at (400, 250)
        // gives (100, 50); moving to (520, 310) then puts the window at (420, 260).
        grabOffset_ = mouse->globalPosition().toPoint() - window_->frameGeometry().topLeft();
      }
      break;
    }
    case QEvent::MouseMove: {
      auto* mouse = static_cast<QMouseEvent*>(event);
      if (!grabbed_ || !(mouse->buttons() & Qt::LeftButton)) break;
      // startSystemMove returns false where the platform can't do it, and the window is then moved
      // by hand below.
      if (!systemMove_ && window_->windowHandle() != nullptr &&
          window_->windowHandle()->startSystemMove()) {
        systemMove_ = true;
        // The window manager owns the drag from here, and the release may not come back to the
        // widget.
        grabbed_ = false;
        return false;
      }
      window_->move(mouse->globalPosition().toPoint() - grabOffset_);
      break;
    }
    case QEvent::MouseButtonRelease:
      grabbed_ = false;
      break;
    default:
      break;
  }
  return QObject::eventFilter(watched, event);
}

}  // namespace ravonde
