#pragma once

#include <QLabel>

namespace ravonde {

// A label or picture that reports clicks and the mouse entering and leaving it; the icons and
// link labels of the windows are made of it. Tag carries the page or tab an icon stands for.
class ClickLabel : public QLabel {
  Q_OBJECT
 public:
  explicit ClickLabel(QWidget* parent = nullptr);
  int Tag = 0;

 signals:
  void OnClick(ClickLabel* sender);
  void OnMouseEnter(ClickLabel* sender);
  void OnMouseLeave(ClickLabel* sender);

 protected:
  virtual void DoMouseEnter();
  virtual void DoMouseLeave();
  void enterEvent(QEnterEvent* event) override;
  void leaveEvent(QEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;

 private:
  bool pressed_ = false;
};

// The icon control: a picture with enter and leave events.
class TImageEx : public ClickLabel {
  Q_OBJECT
 public:
  explicit TImageEx(QWidget* parent = nullptr) : ClickLabel(parent) {}
};

// Makes a window follow the mouse while the left button is held on any of the watched widgets,
// as if its caption had been grabbed. The window manager moves it where there is one.
class WindowDragger : public QObject {
  Q_OBJECT
 public:
  explicit WindowDragger(QWidget* window);
  void Watch(QWidget* widget);

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  QWidget* window_;
  QPoint grabOffset_;
  bool grabbed_ = false;
  bool systemMove_ = false;
};

}  // namespace ravonde
