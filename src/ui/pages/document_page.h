#pragma once

#include <QPushButton>
#include <QTableWidget>
#include <QWidget>
#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "base/context.h"
#include "base/text_helpers.h"

namespace ravonde {

class PageHost;

// The material library page "document" of the main window: the stored product texts with their
// check boxes, and the buttons that tick, delete, load a text back into the conversion page or
// send the ticked ones on a timer.
class DocumentPage : public QWidget {
  Q_OBJECT
 public:
  DocumentPage(const Context& context, PageHost& host);

  // Fills the list from the member's library, newest first, every line ticked. The program
  // passes no filter.
  void reloadTextBox(const std::string& filter);

  // One line a stored product; column 0 holds its check box and its item id (Qt::UserRole).
  QTableWidget* ListView4;
  QPushButton* Button3;  // "全部选择"
  QPushButton* Button4;  // "反向选择"
  QPushButton* Button5;  // "删除"
  QPushButton* Button6;  // "链接转换"
  QPushButton* Button7;  // "定时发送"

 private:
  void BuildList();
  void BuildButtons();
  void Button3Click();
  void Button4Click();
  void Button5Click();
  void Button6Click();
  // Timed sending of the ticked lines (Button7Click): while it runs the main window is hidden
  // and its refresh stopped.
  void TimedSend();
  void HeaderClick(int column);
  int64_t LineId(int row) const;
  // The selected line's row, -1 for none; SelectRow(-1) selects none.
  int SelectedRow() const;
  void SelectRow(int row);
  bool Ticked(int row) const;
  // The lines an action works on: the ticked ones, or the highlighted one when none is ticked.
  std::vector<int> ChosenRows() const;
  // The error box of an action with no line to work on.
  void NothingChosen(const char* action);

  const Context context_;
  PageHost& host_;
  ListSortState sortState_;
  // While a delete walks the list, nothing else may rebuild or reorder it.
  bool deleting_ = false;
  // Picks the items of a random timed sending.
  std::mt19937 random_{std::random_device{}()};
};

}  // namespace ravonde
