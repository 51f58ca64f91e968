#pragma once

#include <QWidget>

#include "base/context.h"

namespace ravonde {

class TAlimama;
class TForm_Main;

// The orders page "order" of the main window: the query kinds, the date range, the order list
// with its paging and sorting.
class OrderPage : public QWidget {
  Q_OBJECT
 public:
  OrderPage(const Context& context, TAlimama& alimama, TForm_Main& main);

  // The state of a new main window: empty search box, first query kind, the date range.
  void Reset();

 private:
  const Context context_;
  TAlimama& alimama_;
  TForm_Main& main_;
};

}  // namespace ravonde
