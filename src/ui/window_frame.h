#pragma once

#include <QColor>
#include <QDialog>

namespace ravonde {

// Centres a window on the desktop of the screen it is on (the primary screen before it is shown).
void CenterOnDesktop(QWidget* window);

// Paints a one-pixel frame around the widget's rectangle.
void PaintFrame(QWidget* widget, const QColor& colour);

// A borderless dialog that draws its own one-pixel frame.
class FramedDialog : public QDialog {
  Q_OBJECT
 public:
  FramedDialog(const QColor& frame, QWidget* parent = nullptr);

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  QColor frame_;
};

}  // namespace ravonde
