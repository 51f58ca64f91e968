/*
 * Draws the daily commission as bars and the order counts as a line over one plot, each against
 * its own axis. SetDays replaces the data and asks for a repaint; nothing else is stored, and all
 * positions are worked out from days_ and the widget's current size. Painting and tooltips both
 * take their columns from DayColumn, so the column under the mouse is the one that was drawn.
 */
#include "ui/pages/earnings_chart.h"

#include <QDate>
#include <QHelpEvent>
#include <QPainter>
#include <QPainterPath>
#include <QToolTip>
#include <algorithm>
#include <cmath>

#include "ui/fonts.h"

namespace ravonde {
namespace {

const QColor kBar(0xFF, 0xA1, 0x5F);
const QColor kLine(0x4A, 0xCE, 0xED);
const QColor kGrid(0xE4, 0xE8, 0xEA);
const QColor kChartText(0x68, 0x6B, 0x6A);

QDate DateOfDay(DateTime day) {
  // A day is a count from 30 December 1899 with the time as its fraction, which floor drops:
  // 45292.75 gives 1 January 2024.
  return QDate(1899, 12, 30).addDays(static_cast<qint64>(std::floor(day)));
}

// A round top for an axis: 1, 2 or 5 times a power of ten, at least the largest value.
double AxisTop(double largest) {
  // A top of 1 for an empty axis keeps the divisions by it in paintEvent defined.
  if (largest <= 0) return 1;
  // The power of ten at or below the value: 37 gives 10, the steps 10 and 20 are too small, and 50
  // becomes the top. 0.8 gives 0.1 and ends at 1.
  const double power = std::pow(10.0, std::floor(std::log10(largest)));
  for (double step : {1.0, 2.0, 5.0, 10.0}) {
    if (step * power >= largest) return step * power;
  }
  return 10 * power;
}

}  // namespace

EarningsChart::EarningsChart(QWidget* parent) : QWidget(parent) {
  setObjectName("EarningsChart");
  setAutoFillBackground(true);
  QPalette white = palette();
  white.setColor(QPalette::Window, Qt::white);
  setPalette(white);
  setMouseTracking(true);
}

void EarningsChart::SetDays(std::vector<DayEarnings> days) {
  days_ = std::move(days);
  // Only schedules the painting, so several calls in a row can end in one repaint.
  update();
}

QRect EarningsChart::Plot() const {
  // Room for the axes' figures left and right, the title above and the dates below.
  return rect().adjusted(64, 40, -56, -36);
}

QRect EarningsChart::DayColumn(size_t index) const {
  if (index >= days_.size()) return {};
  const QRect plot = Plot();
  // Both edges are rounded from the exact pitch, not from a rounded width, so neighbours meet
  // without gaps and the error does not add up. 520 pixels for 30 days give a pitch of 17.33 and
  // columns from 0 to 17, 17 to 35 and 35 to 52.
  const double pitch = static_cast<double>(plot.width()) / static_cast<double>(days_.size());
  const int left = plot.left() + static_cast<int>(std::lround(pitch * static_cast<double>(index)));
  const int right =
      plot.left() + static_cast<int>(std::lround(pitch * static_cast<double>(index + 1)));
  return QRect(left, plot.top(), right - left, plot.height());
}

QString EarningsChart::TipAt(const QPoint& at) const {
  for (size_t i = 0; i < days_.size(); ++i) {
    if (!DayColumn(i).contains(at)) continue;
    const DayEarnings& day = days_[i];
    return QStringLiteral("%1\n预估收入：%2 元\n订单：%3 笔")
        .arg(DateOfDay(day.day).toString(QStringLiteral("yyyy年M月d日")),
             QString::fromStdString(day.fee.ToText()))
        .arg(day.orders);
  }
  return {};
}

bool EarningsChart::event(QEvent* event) {
  if (event->type() == QEvent::ToolTip) {
    auto* help = static_cast<QHelpEvent*>(event);
    const QString tip = TipAt(help->pos());
    if (tip.isEmpty()) {
      QToolTip::hideText();
      // Between the columns' area and the widget's edge an old tip must go; the event still counts
      // as handled, so QWidget does not see it.
      event->ignore();
    } else {
      QToolTip::showText(help->globalPos(), tip, this);
    }
    return true;
  }
  return QWidget::event(event);
}

void EarningsChart::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  const QRect plot = Plot();
  painter.setFont(DesignedFont(DesignFont::kYaHei, 13, true));
  painter.setPen(kChartText);
  painter.drawText(QRect(0, 8, width(), 24), Qt::AlignCenter,
                   QStringLiteral("近%1天预估收入与订单").arg(days_.size()));
  painter.setFont(DesignedFont(DesignFont::kYaHei, 11));
  painter.setPen(kBar.darker(130));
  painter.drawText(QRect(4, 8, 120, 24), Qt::AlignLeft | Qt::AlignVCenter,
                   QStringLiteral("■ 预估收入（元）"));
  painter.setPen(kLine.darker(130));
  painter.drawText(QRect(width() - 124, 8, 120, 24), Qt::AlignRight | Qt::AlignVCenter,
                   QStringLiteral("● 订单（笔）"));
  // Title and legend stay on an empty chart; the scales and the columns are skipped.
  if (days_.empty()) {
    painter.setPen(kChartText);
    painter.drawText(plot, Qt::AlignCenter, QStringLiteral("没有可以显示的订单"));
    return;
  }

  double largestFee = 0;
  int largestOrders = 0;
  for (const DayEarnings& day : days_) {
    largestFee = std::max(largestFee, day.fee.ToDouble());
    largestOrders = std::max(largestOrders, day.orders);
  }
  const double feeTop = AxisTop(largestFee);
  const double ordersTop = AxisTop(largestOrders);
  // Four grid lines with the figures of both axes.
  for (int step = 0; step <= 4; ++step) {
    const int y = plot.bottom() - plot.height() * step / 4;
    painter.setPen(kGrid);
    painter.drawLine(plot.left(), y, plot.right(), y);
    painter.setPen(kChartText);
    // With a top below 4 the quarter steps are smaller than 1 and need decimals: a top of 2 is
    // labelled 0.00, 0.50, 1.00, 1.50 and 2.00.
    painter.drawText(QRect(0, y - 8, plot.left() - 6, 16), Qt::AlignRight | Qt::AlignVCenter,
                     QString::number(feeTop * step / 4, 'f', feeTop < 4 ? 2 : 0));
    painter.drawText(QRect(plot.right() + 6, y - 8, 50, 16), Qt::AlignLeft | Qt::AlignVCenter,
                     QString::number(ordersTop * step / 4, 'g', 4));
  }

  QPainterPath counts;
  for (size_t i = 0; i < days_.size(); ++i) {
    const QRect column = DayColumn(i);
    const int barHeight = static_cast<int>(
        std::lround(days_[i].fee.ToDouble() / feeTop * static_cast<double>(plot.height())));
    // The bar takes the middle two thirds: a column of 18 pixels gives an offset of 3 and a width
    // of 12. In a column of 1 pixel the division yields 0, so the width is held at 1.
    const QRect bar(column.left() + column.width() / 6, plot.bottom() - barHeight,
                    std::max(1, column.width() * 2 / 3), barHeight);
    painter.fillRect(bar, kBar);
    const QPointF point(column.center().x(),
                        plot.bottom() - days_[i].orders / ordersTop * plot.height());
    if (i == 0) {
      // Without this start the path would begin at the widget's corner (0, 0).
      counts.moveTo(point);
    } else {
      counts.lineTo(point);
    }
    // Every fifth date under the axis, and the last.
    if (i % 5 == 0 || i + 1 == days_.size()) {
      painter.setPen(kChartText);
      painter.drawText(QRect(column.center().x() - 30, plot.bottom() + 6, 60, 18), Qt::AlignCenter,
                       DateOfDay(days_[i].day).toString(QStringLiteral("M月d日")));
    }
  }
  painter.setPen(QPen(kLine, 2));
  // A brush would fill the area under the open path. Line and dots are drawn after the loop so
  // that no bar covers them.
  painter.setBrush(Qt::NoBrush);
  painter.drawPath(counts);
  painter.setBrush(kLine);
  for (size_t i = 0; i < days_.size(); ++i) {
    painter.drawEllipse(QPointF(DayColumn(i).center().x(),
                                plot.bottom() - days_[i].orders / ordersTop * plot.height()),
                        3, 3);
  }
}

}  // namespace ravonde
