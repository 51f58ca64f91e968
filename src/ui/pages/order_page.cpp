/*
 * Lets the user look up an account's orders by title or order number within a date range and shows
 * them page by page, or draws the recent earnings as a chart in the list's place. Query checks the
 * input and builds an OrdersQuery around two callbacks, one that fetches a report page and one
 * that shows progress. ShowPage takes a page from it into lines_, and FillList draws lines_, which
 * HeaderClick may have sorted first. The chart runs an OrdersQuery of its own and leaves query_
 * and page_ alone. Because loading lets window messages in, busy_ keeps a second load from
 * starting inside the first.
 */
#include "ui/pages/order_page.h"

#include <QDate>
#include <QHeaderView>
#include <QKeyEvent>
#include <QStackedWidget>

#include "alimama/alimama.h"
#include "app/pages/earnings_chart.h"
#include "base/message_box.h"
#include "base/ui_dispatcher.h"
#include "ui/artwork.h"
#include "ui/fonts.h"
#include "ui/named.h"
#include "ui/pages/earnings_chart.h"
#include "ui/pages/page_host.h"
#include "ui/pages/report_list.h"
#include "ui/qt_text.h"

namespace ravonde {
namespace {

// Day 0 of the DateTime count, which runs in days: 1 January 1900 is 2 and 1 January 2000 is
// 36526.
const QDate kDayZero(1899, 12, 30);
// The days of the earnings chart, today included.
constexpr int kChartDays = 30;

// The result is a whole number, the midnight that begins the day, so the ranges built from the
// pickers carry no time of day.
DateTime FromQDate(const QDate& date) {
  return static_cast<DateTime>(kDayZero.daysTo(date));
}

QDate ToQDate(DateTime value) {
  return kDayZero.addDays(static_cast<qint64>(DateOf(value)));
}

// The order must match the cells of an OrderLine, since FillList uses one index for both. The
// widths add up to 920 of the list's 942 pixels.
const ReportColumn kOrderListColumns[kOrderColumns] = {
    {u"订单编号", 140, Qt::AlignLeft},    {u"创建时间", 150, Qt::AlignLeft},
    {u"商品", 190, Qt::AlignLeft},        {u"数量", 50, Qt::AlignHCenter},
    {u"付款", 60, Qt::AlignRight},        {u"预估", 60, Qt::AlignRight},
    {u"结算时间", 150, Qt::AlignHCenter}, {u"结算", 60, Qt::AlignRight},
    {u"佣金", 60, Qt::AlignRight}};

// The text colour of a line by its status class: settled and invalid orders stand out.
QColor StatusColour(int statusClass, const QColor& normal) {
  if (statusClass == 2) return QColor(64, 128, 128);
  if (statusClass == 3) return QColor(205, 207, 206);
  return normal;
}

}  // namespace

// Builds the controls at fixed places. The pickers get their range and dates only from Reset,
// which has to run before the first query.
OrderPage::OrderPage(const Context& context, TAlimama& alimama, PageHost& host)
    : context_(context), alimama_(alimama), host_(host) {
  setObjectName("order");
  const QFont font = DesignedFont(DesignFont::kYaHei, 13);

  auto* bar = Named(new QWidget(this), "PanelOrderQuery");
  bar->setGeometry(0, 0, 942, 50);
  bar->setAutoFillBackground(true);
  QPalette white = bar->palette();
  white.setColor(QPalette::Window, Qt::white);
  bar->setPalette(white);

  ComboBox4 = Named(new QComboBox(bar), "ComboBox4");
  ComboBox4->addItems({QStringLiteral("按商品查询"), QStringLiteral("按订单号查询")});
  ComboBox4->setGeometry(14, 11, 124, 28);
  Edit2 = Named(new QLineEdit(bar), "Edit2");
  Edit2->setGeometry(148, 11, 230, 28);
  Edit2->setPlaceholderText(QStringLiteral("商品标题或订单号的一部分"));
  // The filter gives Escape its meaning in this box.
  Edit2->installEventFilter(this);
  connect(Edit2, &QLineEdit::returnPressed, this, &OrderPage::Query);

  DateTimePicker1 = Named(new QDateEdit(bar), "DateTimePicker1");
  DateTimePicker1->setGeometry(398, 11, 150, 28);
  LabelTo = Named(new QLabel(QStringLiteral("至"), bar), "LabelTo");
  LabelTo->setAlignment(Qt::AlignCenter);
  LabelTo->setGeometry(548, 11, 30, 28);
  DateTimePicker2 = Named(new QDateEdit(bar), "DateTimePicker2");
  DateTimePicker2->setGeometry(578, 11, 150, 28);
  for (QDateEdit* picker : {DateTimePicker1, DateTimePicker2}) {
    picker->setDisplayFormat(QStringLiteral("yyyy年M月d日"));
    picker->setCalendarPopup(true);
  }
  connect(DateTimePicker1, &QDateEdit::dateChanged, this, &OrderPage::FromDateChange);
  // The end date limits no other control, so it is only noted; a new start date goes through
  // FromDateChange, which also moves the range of this picker.
  connect(DateTimePicker2, &QDateEdit::dateChanged, this,
          [this](const QDate& date) { dates_.to = FromQDate(date); });

  ImageEx24 = Named(new TImageEx(bar), "ImageEx24");
  ImageEx24->setPixmap(artwork::QueryButton());
  ImageEx24->setGeometry(748, 10, 80, 30);
  ImageEx24->setCursor(Qt::PointingHandCursor);
  connect(ImageEx24, &ClickLabel::OnClick, this, &OrderPage::Query);
  ButtonChart = Named(new QPushButton(QStringLiteral("收入走势"), bar), "ButtonChart");
  ButtonChart->setGeometry(840, 11, 90, 28);
  // The checked state is the only record of whether chart or list is shown; Qt flips it before
  // clicked arrives, so ToggleChart reads the new state.
  ButtonChart->setCheckable(true);
  connect(ButtonChart, &QPushButton::clicked, this, &OrderPage::ToggleChart);
  // Has to follow the last control of the bar, as it reaches only the children that exist by now.
  for (QWidget* control : bar->findChildren<QWidget*>()) control->setFont(font);

  BuildList();
  Chart = new EarningsChart(this);
  // Chart and list share one place, so BuildList must come first, and just one of them may be
  // visible.
  Chart->setGeometry(ListView2->geometry());
  Chart->hide();

  LabelProgress = Named(new QLabel(this), "LabelProgress");
  LabelProgress->setGeometry(14, 458, 600, 26);
  ButtonPrevPage = Named(new QPushButton(QStringLiteral("上一页"), this), "ButtonPrevPage");
  ButtonPrevPage->setGeometry(690, 458, 72, 26);
  LabelPage = Named(new QLabel(this), "LabelPage");
  LabelPage->setAlignment(Qt::AlignCenter);
  LabelPage->setGeometry(766, 458, 90, 26);
  ButtonNextPage = Named(new QPushButton(QStringLiteral("下一页"), this), "ButtonNextPage");
  ButtonNextPage->setGeometry(860, 458, 72, 26);
  for (QWidget* control :
       {static_cast<QWidget*>(LabelProgress), static_cast<QWidget*>(ButtonPrevPage),
        static_cast<QWidget*>(LabelPage), static_cast<QWidget*>(ButtonNextPage)}) {
    control->setFont(font);
  }
  connect(ButtonPrevPage, &QPushButton::clicked, this, [this] { ShowPage(page_ - 1); });
  connect(ButtonNextPage, &QPushButton::clicked, this, [this] { ShowPage(page_ + 1); });
  ButtonPrevPage->setEnabled(false);
  ButtonNextPage->setEnabled(false);
}

void OrderPage::BuildList() {
  ListView2 = MakeReportList(this, "ListView2", kOrderListColumns);
  ListView2->setGeometry(0, 56, 942, 396);
  connect(ListView2->horizontalHeader(), &QHeaderView::sectionClicked, this,
          &OrderPage::HeaderClick);
}

// The new dates go to dates_ first and from there to the pickers, so that both agree from the
// start.
void OrderPage::Reset() {
  Edit2->clear();
  ComboBox4->setCurrentIndex(0);
  dates_ = StartOrderDates(NowLocal());
  // Unblocked, the pickers would report each step as a choice of the user's, and FromDateChange
  // would work over the dates just set.
  const QSignalBlocker blockFrom(DateTimePicker1);
  const QSignalBlocker blockTo(DateTimePicker2);
  // The range comes before the date, because a picker forces a date into the range it has at that
  // moment.
  DateTimePicker1->setDateRange(ToQDate(dates_.earliest), ToQDate(dates_.latest));
  DateTimePicker1->setDate(ToQDate(dates_.from));
  DateTimePicker2->setDateRange(ToQDate(dates_.toEarliest), ToQDate(dates_.latest));
  DateTimePicker2->setDate(ToQDate(dates_.to));
  // The orders of the account signed in before are no business of the next one.
  if (busy_) return;
  query_.reset();
  lines_.clear();
  page_ = 0;
  FillList();
  LabelProgress->clear();
  LabelPage->clear();
  Chart->SetDays({});
  ButtonChart->setChecked(false);
  // setChecked does not emit clicked, so the switch back to the list is made by hand.
  ToggleChart();
  SetBusy(false);
}

// ChangeFromDate works out what the new start means for the end date, and the second picker then
// follows dates_.
void OrderPage::FromDateChange() {
  ChangeFromDate(dates_, FromQDate(DateTimePicker1->date()));
  // Raising the minimum may push the shown date forward. Unblocked, that would write the pushed
  // date into dates_.to before the last line here reads it.
  const QSignalBlocker blockTo(DateTimePicker2);
  DateTimePicker2->setMinimumDate(ToQDate(dates_.toEarliest));
  DateTimePicker2->setDate(ToQDate(dates_.to));
}

bool OrderPage::eventFilter(QObject* watched, QEvent* event) {
  if (watched == Edit2 && event->type() == QEvent::KeyPress &&
      static_cast<QKeyEvent*>(event)->key() == Qt::Key_Escape) {
    // With the whole text selected, the next key typed replaces it. Returning true keeps Escape
    // from the box itself.
    Edit2->selectAll();
    return true;
  }
  return QWidget::eventFilter(watched, event);
}

void OrderPage::ShowError(const std::string& text) {
  context_.messageBoxes.Present(text, kMessageError, kButtonOk,
                                DefaultMessageCaption(kMessageError));
  Edit2->setFocus();
}

// The first check that fails shows its message and leaves the earlier query and its list as they
// were.
void OrderPage::Query() {
  // A query started while ShowPage waits inside query_->Page would destroy the object that call is
  // running in.
  if (busy_) return;
  const auto kind = ComboBox4->currentIndex() == 1 ? kQueryByOrderNumber : kQueryByTitle;
  std::string keyword = OrderKeyword(ToAnsi(Edit2->text()));
  if (std::string error = OrderKeywordError(kind, keyword); !error.empty()) {
    ShowError(error);
    return;
  }
  const DateTime from = FromQDate(DateTimePicker1->date());
  const DateTime to = FromQDate(DateTimePicker2->date());
  if (std::string error = OrderRangeError(from, to, NowLocal()); !error.empty()) {
    ShowError(error);
    return;
  }

  // Both dates are captured by value, because query_ keeps fetching after this call has returned.
  // Later pages thus stay with the range the query began with, whatever the pickers show by then.
  auto fetch = [this, from, to](int reportPage) {
    TPayments lines;
    // The request itself keeps the window painting while it waits.
    alimama_.User.GetPayments(1, 0, from, to, reportPage, lines);
    return lines;
  };
  auto progress = [this](int reportPage, size_t found) {
    LabelProgress->setText(QStringLiteral("正在查询第%1页报表，已找到%2条订单…")
                               .arg(reportPage)
                               .arg(static_cast<qulonglong>(found)));
    // Lets the label paint between two report pages.
    context_.ui.WaitPumping(0);
  };
  query_ = std::make_unique<OrdersQuery>(kind, std::move(keyword), fetch, progress);
  ShowPage(0);
  // The user may have gone to another page during the load, and the focus must not be pulled back
  // from there.
  if (host_.PageShown(this)) Edit2->setFocus();
}

void OrderPage::ToggleChart() {
  const bool chart = ButtonChart->isChecked();
  ListView2->setVisible(!chart);
  Chart->setVisible(chart);
  if (chart) LoadChart();
}

// Reads the orders page by page until an empty page comes, then hands them all to DailyEarnings.
void OrderPage::LoadChart() {
  if (busy_) return;
  SetBusy(true);
  // SetBusy leaves this button alone, so it is switched off and on here.
  ButtonChart->setEnabled(false);
  const DateTime today = DateOf(NowLocal());
  // Today counts as one of the 30 days, so the first lies 29 back: for 31 March it is 2 March.
  const DateTime first = today - (kChartDays - 1);
  // The report the list reads, every order of the days.
  OrdersQuery all(
      kQueryByTitle, std::string(),
      [this, first, today](int reportPage) {
        TPayments lines;
        alimama_.User.GetPayments(1, 0, first, today, reportPage, lines);
        return lines;
      },
      [this](int reportPage, size_t found) {
        LabelProgress->setText(QStringLiteral("正在读取第%1页报表，已找到%2条订单…")
                                   .arg(reportPage)
                                   .arg(static_cast<qulonglong>(found)));
        context_.ui.WaitPumping(0);
      });
  TPayments lines;
  for (int page = 0;; ++page) {
    std::vector<TPayment> some = all.Page(page);
    if (some.empty()) break;
    lines.insert(lines.end(), some.begin(), some.end());
  }
  Chart->SetDays(DailyEarnings(lines, today, kChartDays));
  LabelProgress->setText(QStringLiteral("近%1天共%2条订单")
                             .arg(kChartDays)
                             .arg(static_cast<qulonglong>(lines.size())));
  ButtonChart->setEnabled(true);
  // Sets the paging buttons by query_ and page_ again, which still describe the list behind the
  // chart.
  SetBusy(false);
}

// Pages count from 0 here and from 1 in the label. Without a query, or before the first page, the
// call does nothing.
void OrderPage::ShowPage(int page) {
  if (busy_ || !query_ || page < 0) return;
  SetBusy(true);
  // The old lines go before the load, so they don't stand under the progress text of the new one.
  lines_.clear();
  FillList();
  for (const TPayment& payment : query_->Page(page)) lines_.push_back(MakeOrderLine(payment));
  page_ = page;
  // The new lines come in the query's own order, so the sorting of the page before no longer
  // applies.
  sortState_ = {};
  FillList();
  const auto found = static_cast<qulonglong>(query_->Found());
  LabelProgress->setText(query_->Ended() ? QStringLiteral("共%1条订单").arg(found)
                                         : QStringLiteral("已找到%1条订单，后面还有").arg(found));
  LabelPage->setText(QStringLiteral("第%1页").arg(page + 1));
  // Must come after page_ is set, since SetBusy works out the paging buttons from it.
  SetBusy(false);
}

// Draws lines_ anew as a whole. The table owns the items and deletes the old ones in
// clearContents.
void OrderPage::FillList() {
  ListView2->clearContents();
  ListView2->setRowCount(static_cast<int>(lines_.size()));
  const QColor normal = ListView2->palette().color(QPalette::Text);
  for (int row = 0; row < static_cast<int>(lines_.size()); ++row) {
    const OrderLine& line = lines_[static_cast<size_t>(row)];
    for (int c = 0; c < kOrderColumns; ++c) {
      auto* item = new QTableWidgetItem(FromAnsi(line.cells[static_cast<size_t>(c)]));
      item->setTextAlignment(kOrderListColumns[c].alignment | Qt::AlignVCenter);
      item->setForeground(StatusColour(line.statusClass, normal));
      if (c == 0) item->setData(Qt::UserRole, line.statusClass);
      ListView2->setItem(row, c, item);
    }
  }
}

// Sorts the lines of the loaded page only; the other pages of the query are not touched.
void OrderPage::HeaderClick(int column) {
  if (busy_) return;
  SortOrderLines(lines_, column, sortState_);
  FillList();
}

void OrderPage::SetBusy(bool busy) {
  busy_ = busy;
  for (QWidget* control : {static_cast<QWidget*>(ComboBox4), static_cast<QWidget*>(Edit2),
                           static_cast<QWidget*>(ImageEx24), static_cast<QWidget*>(DateTimePicker1),
                           static_cast<QWidget*>(DateTimePicker2)}) {
    control->setEnabled(!busy);
  }
  // Both depend on where the list stands: on page 0 there is nothing before it, and the next
  // button needs a query that knows of page_ + 1. query_ is tested first, as it is null until the
  // first query and after a Reset.
  ButtonPrevPage->setEnabled(!busy && page_ > 0);
  ButtonNextPage->setEnabled(!busy && query_ && query_->HasPage(page_ + 1));
}

}  // namespace ravonde
