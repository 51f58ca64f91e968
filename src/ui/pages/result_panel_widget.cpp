#include "ui/pages/result_panel_widget.h"

#include <QLabel>

#include "ui/qt_text.h"

namespace ravonde {
namespace {

QColor ToColor(const PanelColour& colour) {
  return QColor(colour.red, colour.green, colour.blue);
}

}  // namespace

ResultPanelWidget::ResultPanelWidget(const ResultPanel& panel, QWidget* parent)
    : QFrame(parent), description_(panel) {
  setObjectName(panel.kind == ResultPanel::Kind::kCoupon ? "CouponPanel" : "ProductPanel");
  setFrameShape(QFrame::NoFrame);
  setFixedHeight(panel.height);
  setAutoFillBackground(true);
  QPalette palette = this->palette();
  palette.setColor(QPalette::Window, ToColor(panel.colour));
  setPalette(palette);

  for (const PanelLabel& text : panel.labels) {
    auto* label = new QLabel(FromAnsi(text.text), this);
    // The window's style sheet colours every label; a panel with a colour of its own wins.
    if (panel.textColour) {
      label->setStyleSheet("color: " + ToColor(*panel.textColour).name() + ";");
    }
    label->adjustSize();
    // A label of a fixed width cuts a long title instead of growing past the panel.
    if (text.width > 0) label->resize(text.width, label->height());
    label->move(text.left, text.top);
  }
}

}  // namespace ravonde
