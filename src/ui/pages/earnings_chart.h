#pragma once

#include <QRect>
#include <QString>
#include <QWidget>
#include <vector>

#include "app/pages/earnings_chart.h"

namespace ravonde {

// The orders page's chart of the last days: a bar for each day's estimated commission and a
// line through its order counts, with both figures of a day as the tooltip of its bar.
class EarningsChart : public QWidget {
  Q_OBJECT
 public:
  explicit EarningsChart(QWidget* parent = nullptr);

  void SetDays(std::vector<DayEarnings> days);
  const std::vector<DayEarnings>& Days() const { return days_; }
  // Where the column of a day lies (the whole height of the plot, for hovering); empty when
  // there is no such day.
  QRect DayColumn(size_t index) const;
  // The tooltip at a point of the widget: the day's date, commission and orders; empty outside
  // every column.
  QString TipAt(const QPoint& at) const;

 protected:
  bool event(QEvent* event) override;
  void paintEvent(QPaintEvent* event) override;

 private:
  QRect Plot() const;

  std::vector<DayEarnings> days_;
};

}  // namespace ravonde
