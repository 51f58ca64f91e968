/*
 * Builds the read-only table that a page fills with its rows, taking captions, widths and
 * alignments from the column descriptions it is given.
 */
#include "ui/pages/report_list.h"

#include <QHeaderView>

#include "ui/fonts.h"

namespace ravonde {

// The list starts without rows and belongs to parent. Connecting the header's clicks is left to
// the caller.
QTableWidget* MakeReportList(QWidget* parent, const char* name,
                             std::span<const ReportColumn> columns) {
  auto* list = new QTableWidget(0, static_cast<int>(columns.size()), parent);
  list->setObjectName(name);
  list->setFont(DesignedFont(DesignFont::kYaHei, 12));
  list->setShowGrid(true);
  list->setSelectionBehavior(QAbstractItemView::SelectRows);
  list->setSelectionMode(QAbstractItemView::SingleSelection);
  list->setEditTriggers(QAbstractItemView::NoEditTriggers);
  list->setWordWrap(false);
  list->verticalHeader()->hide();
  list->verticalHeader()->setDefaultSectionSize(24);
  QPalette palette = list->palette();
  // Qt draws a list without the focus in the Inactive colours; giving them the Active ones keeps
  // the selected line looking the same.
  for (auto role : {QPalette::Highlight, QPalette::HighlightedText}) {
    palette.setColor(QPalette::Inactive, role, palette.color(QPalette::Active, role));
  }
  list->setPalette(palette);

  QHeaderView* header = list->horizontalHeader();
  header->setSectionsClickable(true);
  header->setHighlightSections(false);
  for (int c = 0; c < static_cast<int>(columns.size()); ++c) {
    const ReportColumn& column = columns[static_cast<size_t>(c)];
    // The table takes ownership of the item. The caption has to end in a zero, as no length is
    // passed.
    auto* item = new QTableWidgetItem(QString::fromUtf16(column.caption));
    item->setTextAlignment(column.alignment | Qt::AlignVCenter);
    list->setHorizontalHeaderItem(c, item);
    list->setColumnWidth(c, column.width);
  }
  return list;
}

}  // namespace ravonde
