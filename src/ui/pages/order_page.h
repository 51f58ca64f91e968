#pragma once

#include <QComboBox>
#include <QDateEdit>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTableWidget>
#include <QWidget>
#include <memory>
#include <vector>

#include "app/pages/order_page.h"
#include "base/context.h"
#include "base/text_helpers.h"
#include "ui/image_ex.h"

namespace ravonde {

class TAlimama;
class PageHost;
class EarningsChart;

// The orders page "order" of the main window: the query kinds, the date range, the order list
// with its paging and sorting.
class OrderPage : public QWidget {
  Q_OBJECT
 public:
  OrderPage(const Context& context, TAlimama& alimama, PageHost& host);

  // The state of a new main window, and of a new account: empty search box, first query kind,
  // the date range, no orders.
  void Reset();
  // The query button and Enter in Edit2: the first page of the orders that match.
  void Query();
  // "收入走势": the chart of the last 30 days in place of the list, read anew each time it is
  // shown; pressed again, the list.
  void ToggleChart();

  QComboBox* ComboBox4;
  QLineEdit* Edit2;
  TImageEx* ImageEx24;
  QDateEdit* DateTimePicker1;
  QLabel* LabelTo;
  QDateEdit* DateTimePicker2;
  QTableWidget* ListView2;
  QPushButton* ButtonChart;
  EarningsChart* Chart;
  // Under the list: what the query found or is doing, and the pages of 100 orders.
  QLabel* LabelProgress;
  QPushButton* ButtonPrevPage;
  QLabel* LabelPage;
  QPushButton* ButtonNextPage;

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void BuildList();
  void FromDateChange();
  void ShowPage(int page);
  void FillList();
  void HeaderClick(int column);
  void SetBusy(bool busy);
  void ShowError(const std::string& text);
  void LoadChart();

  const Context context_;
  TAlimama& alimama_;
  PageHost& host_;
  OrderDates dates_;
  std::unique_ptr<OrdersQuery> query_;
  int page_ = 0;
  std::vector<OrderLine> lines_;
  ListSortState sortState_;
  bool busy_ = false;
};

}  // namespace ravonde
