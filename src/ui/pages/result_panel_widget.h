#pragma once

#include <QFrame>

#include "conversion/conversion_page.h"

namespace ravonde {

// The widget of one result panel of the conversion page, built from the core's description of it:
// a borderless strip of the panel's height and colour with its labels at their places.
class ResultPanelWidget : public QFrame {
  Q_OBJECT
 public:
  ResultPanelWidget(const ResultPanel& panel, QWidget* parent = nullptr);

  const ResultPanel& Description() const { return description_; }

 private:
  const ResultPanel description_;
};

}  // namespace ravonde
