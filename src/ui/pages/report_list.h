#pragma once

#include <QTableWidget>
#include <span>

namespace ravonde {

// A column of a report list: its caption, width and the alignment of its cells.
struct ReportColumn {
  const char16_t* caption;
  int width;
  Qt::Alignment alignment;
};

// A report list as the main window's pages show one: whole lines selected one at a time, nothing
// edited in place, no line numbers, a selection that stays visible when the list loses the focus,
// and column headers that take clicks (for sorting).
QTableWidget* MakeReportList(QWidget* parent, const char* name,
                             std::span<const ReportColumn> columns);

}  // namespace ravonde
