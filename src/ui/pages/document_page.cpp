/*
 * Lists the member's stored product texts with check boxes and deletes, converts or sends the
 * chosen lines. reloadTextBox fills the table from the library and keeps each line's id in its
 * first cell, so a row number is only a place and the library is asked by id. The button actions
 * take their rows from ChosenRows and end in NothingChosen when there are none. deleting_ keeps a
 * reload, a sort or a second delete out while rows are being removed.
 */
#include "ui/pages/document_page.h"

#include <QHeaderView>
#include <array>
#include <vector>

#include "app/pages/document_page.h"
#include "app/session.h"
#include "base/codepage.h"
#include "base/message_box.h"
#include "base/ui_dispatcher.h"
#include "conversion/pipeline.h"
#include "sending/qq_rich_edit.h"
#include "sending/timed_sending.h"
#include "store/member_session.h"
#include "ui/dialogs/auto_send.h"
#include "ui/dialogs/countdown_window.h"
#include "ui/fonts.h"
#include "ui/named.h"
#include "ui/pages/page_host.h"
#include "ui/pages/report_list.h"
#include "ui/qt_text.h"

namespace ravonde {
namespace {

// The order matters: column c shows cells[c] of a material line and takes its alignment from here.
// The widths add up to 920 of the list's 942 pixels.
const ReportColumn kColumns[kMaterialColumns] = {{u"标题", 570, Qt::AlignLeft},
                                                 {u"佣金", 70, Qt::AlignRight},
                                                 {u"添加时间", 140, Qt::AlignLeft},
                                                 {u"发布时间", 140, Qt::AlignLeft}};

// The button bar gets the rest of the page's height: 489 - 441 = 48, which holds the 30 pixel
// buttons with 9 above and 9 below.
constexpr int kListHeight = 441;

// Timed sending through the program's windows: the countdown window over the main window, the
// shared content loaded from the library, the main window's group send.
class TimedSendingWindows : public TimedSendingHost {
 public:
  TimedSendingWindows(const Context& context, PageHost& host, QWidget* window, std::mt19937& random)
      : context_(context), host_(host), window_(window), random_(random) {}

  bool Countdown(int seconds, const std::string& pattern) override {
    // Qualified, because the member of the same name hides the free function here.
    return ravonde::Countdown(seconds, pattern, window_);
  }
  void Load(int64_t id) override {
    MaterialLibrary* library = context_.member.Library();
    const std::string text = library != nullptr ? library->LoadText(id) : std::string();
    if (context_.session.QQRichEdit) context_.session.QQRichEdit->LoadHtml(text);
  }
  void Send(bool sendQQ, bool sendWeixin) override {
    host_.Send(sendQQ, sendWeixin);
    // A group send brings the main window up when it ends; the run keeps it out of the way.
    host_.StepAside();
  }
  size_t RandomIndex(size_t count) override {
    // Both bounds are included: a count of 5 yields 0 to 4. The count must be at least 1, since 0
    // - 1 wraps to the largest size_t.
    return std::uniform_int_distribution<size_t>(0, count - 1)(random_);
  }

 private:
  const Context& context_;
  PageHost& host_;
  QWidget* window_;
  std::mt19937& random_;
};

}  // namespace

DocumentPage::DocumentPage(const Context& context, PageHost& host)
    : context_(context), host_(host) {
  setObjectName("document");
  BuildList();
  BuildButtons();
}

void DocumentPage::BuildList() {
  ListView4 = MakeReportList(this, "ListView4", kColumns);
  ListView4->setGeometry(0, 0, 942, kListHeight);
  // The library keeps a product's price and rate but no coupon: its commission is on the price,
  // where a coupon card's is on the price after coupon.
  ListView4->horizontalHeaderItem(1)->setToolTip(QStringLiteral("商品售价×佣金比率，未扣除优惠券"));
  connect(ListView4->horizontalHeader(), &QHeaderView::sectionClicked, this,
          &DocumentPage::HeaderClick);
}

void DocumentPage::BuildButtons() {
  auto* bar = Named(new QWidget(this), "PanelDocumentButtons");
  bar->setGeometry(0, kListHeight, 942, 489 - kListHeight);
  bar->setAutoFillBackground(true);
  QPalette white = bar->palette();
  white.setColor(QPalette::Window, Qt::white);
  bar->setPalette(white);

  const QFont font = DesignedFont(DesignFont::kYaHei, 13);
  auto button = [&](const char* name, const QString& caption, int left) {
    auto* b = Named(new QPushButton(caption, bar), name);
    b->setGeometry(left, 9, 90, 30);
    b->setFont(font);
    return b;
  };
  Button3 = button("Button3", QStringLiteral("全部选择"), 14);
  Button4 = button("Button4", QStringLiteral("反向选择"), 114);
  Button5 = button("Button5", QStringLiteral("删除"), 214);
  Button6 = button("Button6", QStringLiteral("链接转换"), 738);
  Button7 = button("Button7", QStringLiteral("定时发送"), 838);
  connect(Button3, &QPushButton::clicked, this, &DocumentPage::Button3Click);
  connect(Button4, &QPushButton::clicked, this, &DocumentPage::Button4Click);
  connect(Button5, &QPushButton::clicked, this, &DocumentPage::Button5Click);
  connect(Button6, &QPushButton::clicked, this, &DocumentPage::Button6Click);
  connect(Button7, &QPushButton::clicked, this, &DocumentPage::TimedSend);
}

void DocumentPage::reloadTextBox(const std::string&) {
  // A delete in progress walks these lines; the page shows its outcome anyway.
  if (deleting_) return;
  // Emptied before the library is asked for, so without a library the list ends up empty instead
  // of keeping its former lines.
  ListView4->clearContents();
  ListView4->setRowCount(0);
  MaterialLibrary* library = context_.member.Library();
  if (library != nullptr) {
    for (const TextBoxRow& row : library->ListTexts()) {
      const MaterialLine line = MakeMaterialLine(row);
      const int r = ListView4->rowCount();
      ListView4->insertRow(r);
      for (int c = 0; c < kMaterialColumns; ++c) {
        auto* item = new QTableWidgetItem(FromAnsi(line.cells[static_cast<size_t>(c)]));
        item->setTextAlignment(kColumns[c].alignment | Qt::AlignVCenter);
        // Without the editable flag a cell can be selected but not typed into. Only the first cell
        // gets the check box flag, further down.
        item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable);
        ListView4->setItem(r, c, item);
      }
      QTableWidgetItem* first = ListView4->item(r, 0);
      first->setFlags(first->flags() | Qt::ItemIsUserCheckable);
      // LineId reads this back. The sort moves whole items, so the id stays with its line.
      first->setData(Qt::UserRole, static_cast<qlonglong>(line.id));
      first->setCheckState(Qt::Checked);
    }
  }
}

// Needs a row from 0 to rowCount() - 1, as item() gives null for any other place.
int64_t DocumentPage::LineId(int row) const {
  return ListView4->item(row, 0)->data(Qt::UserRole).toLongLong();
}

int DocumentPage::SelectedRow() const {
  const QList<QTableWidgetItem*> selected = ListView4->selectedItems();
  return selected.isEmpty() ? -1 : selected.first()->row();
}

void DocumentPage::SelectRow(int row) {
  ListView4->clearSelection();
  if (row >= 0) ListView4->selectRow(row);
}

bool DocumentPage::Ticked(int row) const {
  return ListView4->item(row, 0)->checkState() == Qt::Checked;
}

// The rows come out in ascending order, which Button5Click relies on. With rows 0 and 2 ticked and
// row 1 highlighted the result is {0, 2}; with nothing ticked it is {1}.
std::vector<int> DocumentPage::ChosenRows() const {
  std::vector<int> rows;
  for (int r = 0; r < ListView4->rowCount(); ++r) {
    if (Ticked(r)) rows.push_back(r);
  }
  if (rows.empty() && SelectedRow() >= 0) rows.push_back(SelectedRow());
  return rows;
}

void DocumentPage::NothingChosen(const char* action) {
  context_.messageBoxes.Present(Ansi("您尚未选择需要") + Ansi(action) +
                                    Ansi("的内容。\r\n\r\n请在素材列表中勾选需要") + Ansi(action) +
                                    Ansi("的内容。"),
                                kMessageError, kButtonOk, DefaultMessageCaption(kMessageError));
  ListView4->setFocus();
}

void DocumentPage::Button3Click() {
  for (int r = 0; r < ListView4->rowCount(); ++r) ListView4->item(r, 0)->setCheckState(Qt::Checked);
}

void DocumentPage::Button4Click() {
  for (int r = 0; r < ListView4->rowCount(); ++r) {
    // After a reload every line is ticked, so one click leaves none ticked, and ChosenRows then
    // falls back to the highlighted line.
    ListView4->item(r, 0)->setCheckState(Ticked(r) ? Qt::Unchecked : Qt::Checked);
  }
}

void DocumentPage::Button5Click() {
  if (deleting_) return;
  const std::vector<int> chosen = ChosenRows();
  if (chosen.empty()) {
    NothingChosen("删除");
    return;
  }
  const int answer = context_.messageBoxes.Present(
      Ansi("确定要删除选择的素材吗？该操作将无法撤销。"), kMessageWarning, kButtonYes | kButtonNo,
      DefaultMessageCaption(kMessageWarning));
  if (answer != kIdYes) return;
  MaterialLibrary* library = context_.member.Library();
  if (library == nullptr) return;
  // Set before the first removal, because WaitPumping in the loop can let other handlers run.
  // reloadTextBox and HeaderClick return at once while it is set, so the row numbers in chosen
  // keep their meaning.
  deleting_ = true;
  for (QPushButton* b : {Button3, Button4, Button5, Button6, Button7}) b->setEnabled(false);
  const int selectedRow = SelectedRow();
  // The id is remembered because removals further up shift the row. The 0 for no selection is not
  // compared with anything, as the search below is skipped then.
  const int64_t selectedId = selectedRow >= 0 ? LineId(selectedRow) : 0;
  // Each removed line moves the ones after it up by one.
  int removed = 0;
  for (int r : chosen) {
    // Rows 1, 3 and 4 are removed as 1 - 0 = 1, 3 - 1 = 2 and 4 - 2 = 2. This holds only while
    // chosen ascends.
    const int row = r - removed++;
    // The id has to be read before removeRow deletes the cell that holds it.
    library->DeleteProduct(LineId(row));
    ListView4->removeRow(row);
    context_.ui.WaitPumping(0);
  }
  // The list moves the selection to the next line when the selected one goes; a deleted line
  // leaves none selected.
  int kept = -1;
  if (selectedRow >= 0) {
    for (int row = 0; row < ListView4->rowCount(); ++row) {
      if (LineId(row) == selectedId) kept = row;
    }
  }
  SelectRow(kept);
  deleting_ = false;
  for (QPushButton* b : {Button3, Button4, Button5, Button6, Button7}) b->setEnabled(true);
}

void DocumentPage::Button6Click() {
  // One text goes to the conversion page: the one chosen line, or, of several ticked lines, the
  // highlighted one.
  const std::vector<int> chosen = ChosenRows();
  // A single chosen line is the only ticked one or, with nothing ticked, the highlighted one.
  // Among several the highlight counts only if it is ticked too: ticks on 0 and 2 with row 2
  // highlighted give 2, with row 1 highlighted they give -1 and the message below.
  int row = chosen.size() == 1 ? chosen.front() : -1;
  const int selected = SelectedRow();
  if (chosen.size() > 1 && selected >= 0 && Ticked(selected)) row = selected;
  if (chosen.empty()) {
    NothingChosen("转换");
    return;
  }
  if (row < 0) {
    context_.messageBoxes.Present(
        Ansi("链接转换一次只转换一条素材。\r\n\r\n请点选勾选的素材中的一条，或只勾选一条。"),
        kMessageError, kButtonOk, DefaultMessageCaption(kMessageError));
    ListView4->setFocus();
    return;
  }
  MaterialLibrary* library = context_.member.Library();
  if (library == nullptr || !context_.session.QQRichEdit) return;
  const std::string text = library->LoadText(LineId(row));
  if (text.empty()) return;
  TQQRichEdit& rich = *context_.session.QQRichEdit;
  // The stored text passes through the shared rich content to become plain text, so converting a
  // line also changes what that content holds.
  rich.LoadHtml(text);
  host_.Pipeline().Page().SetSourceText(rich.GetText());
  host_.ShowPage(kPageLink);
  context_.ui.WaitPumping(0);
}

void DocumentPage::TimedSend() {
  std::vector<TAuction> items;
  for (int r : ChosenRows()) {
    // Only the id and the title are filled in; TimedSendingWindows::Load fetches the text by id
    // when the line's turn comes.
    TAuction item;
    item.id = LineId(r);
    item.title = ToAnsi(ListView4->item(r, 0)->text());
    items.push_back(item);
  }
  if (items.empty()) {
    NothingChosen("发布");
    return;
  }
  const TimedSendingOptions options = RunTimedDialog(context_.messageBoxes, window());
  // An interval of 0 means no run. The window has not stepped aside yet, so there is nothing to
  // bring back.
  if (options.interval == 0) return;

  host_.StepAside();
  TimedSendingWindows windows(context_, host_, window(), random_);
  RunTimedSending(std::move(items), options, windows);
  host_.ComeBack();
}

void DocumentPage::HeaderClick(int column) {
  if (deleting_) return;
  // The report lists' sort works on cells alone: each row carries its place in a cell after the
  // shown ones, and the lines' items move along, check boxes and ids with them.
  const int rows = ListView4->rowCount();
  ListRows cells;
  cells.reserve(static_cast<size_t>(rows));
  for (int r = 0; r < rows; ++r) {
    std::vector<std::string> row;
    for (int c = 0; c < kMaterialColumns; ++c) row.push_back(ToAnsi(ListView4->item(r, c)->text()));
    row.push_back(std::to_string(r));
    cells.push_back(std::move(row));
  }
  SortListByColumn(cells, column, sortState_);

  const int selectedRow = SelectedRow();
  // takeItem hands the items over without deleting them. All rows are taken before the first is
  // set, because setItem deletes an item that still sits in the target cell.
  std::vector<std::array<QTableWidgetItem*, kMaterialColumns>> items(static_cast<size_t>(rows));
  for (int r = 0; r < rows; ++r) {
    for (int c = 0; c < kMaterialColumns; ++c) {
      items[static_cast<size_t>(r)][static_cast<size_t>(c)] = ListView4->takeItem(r, c);
    }
  }
  int newSelectedRow = -1;
  for (int r = 0; r < rows; ++r) {
    // The last cell tells where the line came from: places 2, 0, 1 put old row 2 on top, and a
    // selection on old row 0 moves to row 1.
    const int from = static_cast<int>(TextToInt64(cells[static_cast<size_t>(r)].back()));
    if (from == selectedRow) newSelectedRow = r;
    for (int c = 0; c < kMaterialColumns; ++c) {
      ListView4->setItem(r, c, items[static_cast<size_t>(from)][static_cast<size_t>(c)]);
    }
  }
  // The selection belongs to the line, not to its place.
  SelectRow(newSelectedRow);
}

}  // namespace ravonde
