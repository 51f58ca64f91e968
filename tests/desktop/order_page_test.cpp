// The earnings tiles and the orders page of the main window, against the platform simulator's
// demo account and the real service on loopback.
#include "ui/pages/order_page.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QCalendarWidget>
#include <QDate>
#include <QDateEdit>
#include <QElapsedTimer>
#include <QHeaderView>
#include <QHelpEvent>
#include <QMessageBox>
#include <QTest>
#include <QTimer>
#include <QToolTip>
#include <algorithm>
#include <iostream>
#include <map>
#include <memory>
#include <set>
#include <stdexcept>

#include "alimama/alimama.h"
#include "alimama/platform_request.h"
#include "app/pages/earnings_chart.h"
#include "app/session.h"
#include "base/codepage.h"
#include "base/json.h"
#include "desktop/application.h"
#include "platform/fake/recording_shell.h"
#include "service/service_channel.h"
#include "service/service_session.h"
#include "signed_in_window.h"
#include "test_servers.h"
#include "ui/main_window.h"
#include "ui/pages/earnings_chart.h"
#include "ui_driver.h"

namespace ravonde {
namespace {

using testing::Click;
using testing::PumpUntil;
using testing::Script;
using testing::VisibleMessageBox;
using testing::Watchdog;
using SimJson = nlohmann::json;

// Used twice: as the member number of the service session, and to pick this member's rows out of
// the received reports.
constexpr int32_t kMember = 123456789;
const char* const kReportPath = "/report/getTbkPaymentDetails.json";

QDate Today() {
  return QDate::currentDate();
}

// The main window of the simulator's demo account, signed in with its session cookie and with
// the figures read as the sign-in reads them, showing the orders page.
class OrderPageTest : public ::testing::Test {
 protected:
  // Static, because it is called to initialise window_ while the fixture is only partly
  // constructed.
  static testing::SignedInWindow::Options DemoAccount() {
    testing::SignedInWindow::Options options;
    options.signIn = [](Session& session, const Context& context) {
      session.ProgramVersion = context.settings.programVersion;
      TAlimamaUser& user = session.Alimama->User;
      user.Cookie = "cookie2=s123456789; _tb_token_=demoToken; ";
      user.SignedIn = true;
      if (!user.ReloadContext() || !user.ReloadAccount()) {
        // An exception ends the set-up. An ASSERT would leave only this lambda, and the window
        // would then be made without the figures.
        throw std::runtime_error("the demo account's figures were not read");
      }
      session.Service.MemberId = kMember;
    };
    return options;
  }
  void SetUp() override {
    // page_ is null until this point, and the click makes the orders page the current one before a
    // test touches it.
    Click(form_->ImageEx7);
    page_ = form_->PageOrder;
    ASSERT_EQ(form_->Notebook1->currentWidget(), page_);
  }
  void TearDown() override { window_.Close(); }

  // Every demo order of the range, as the report sends them, for comparing with the list.
  TPayments Report(const QDate& from, const QDate& to) {
    // The client takes dates as days counted from 1899-12-30; 2026-01-01, for example, is 46023.
    const QDate zero(1899, 12, 30);
    TPayments all;
    for (int page = 1;; ++page) {
      TPayments lines;
      session_.Alimama->User.GetPayments(1, 0, static_cast<double>(zero.daysTo(from)),
                                         static_cast<double>(zero.daysTo(to)), page, lines);
      all.insert(all.end(), lines.begin(), lines.end());
      // A page holds up to 100 lines, so a shorter one is the last. With exactly 200 orders the
      // third page comes back empty and ends the loop.
      if (lines.size() < 100) return all;
    }
  }

  // Kind 0 searches the titles and kind 1 the order numbers; an empty text with kind 0 lists the
  // whole range. The page handles the query within the click, so the tests read the list right
  // after this returns.
  void Query(int kind, const QString& text) {
    page_->ComboBox4->setCurrentIndex(kind);
    page_->Edit2->setText(text);
    Click(page_->ImageEx24);
  }

  QString Cell(int row, int column) const {
    // A table cell that was never filled has no item, so it reads the same as one with an empty
    // text.
    QTableWidgetItem* item = page_->ListView2->item(row, column);
    return item == nullptr ? QString() : item->text();
  }
  std::vector<QString> ColumnTexts(int column) const {
    std::vector<QString> texts;
    for (int row = 0; row < page_->ListView2->rowCount(); ++row) texts.push_back(Cell(row, column));
    return texts;
  }

  void ClickHeader(int column) {
    QHeaderView* header = page_->ListView2->horizontalHeader();
    QPoint at(header->sectionViewportPosition(column) + header->sectionSize(column) / 2,
              header->height() / 2);
    // The event goes to the viewport, which is the part of a header view that takes the mouse. The
    // middle of the section keeps clear of the edges, where a press would start a resize.
    QTest::mouseClick(header->viewport(), Qt::LeftButton, Qt::NoModifier, at);
  }

  // The income reports the service received from the demo member.
  std::vector<Json> Incomes() {
    std::vector<Json> rows;
    for (const auto& row : env_.Service().OperatorRows({"incomes"})) {
      if (row["member"] == kMember) rows.push_back(row["figures"]);
    }
    return rows;
  }

  Watchdog watchdog_{300};
  // Stays before the references, form_ and page_, which depend on it being made first.
  testing::SignedInWindow window_{DemoAccount()};
  testing::DesktopEnvironment& env_ = window_.env();
  Session& session_ = window_.session();
  RecordingShell& shell_ = window_.shell();
  const Context& context_ = window_.context();
  TForm_Main* form_ = &window_.form();
  OrderPage* page_ = nullptr;
};

// Builds one scripted answer of the report with a line for each fee, all in the same state. The
// fees stay texts, as given, so "0.10" reaches the program unrounded.
SimJson ReportReply(const std::vector<const char*>& fees, int status) {
  SimJson lines = SimJson::array();
  // Above the 32-bit range, and raised for each line, so that no two orders of a reply share a
  // number.
  int64_t id = 3618000000000001;
  for (const char* fee : fees) {
    lines.push_back({{"auctionNum", 1},
                     {"auctionTitle", "t"},
                     {"createTime", "2026-01-01 10:00:00"},
                     {"earningTime", nullptr},
                     {"feeString", fee},
                     {"payStatus", status},
                     {"taobaoTradeParentId", id++},
                     {"realPayFee", nullptr},
                     {"totalAlipayFeeString", "10.00"}});
  }
  return {{"body", SimJson{{"ok", true}, {"data", {{"paymentList", lines}}}}.dump()},
          {"headers", {{"Content-Type", "application/json;charset=UTF-8"}}}};
}

TEST_F(OrderPageTest, TilesShowTheFiguresAndTodaysReportsExactlyAndReportThem) {
  TForm_Main& f = *form_;
  EXPECT_EQ(f.Label_Yestoday->text(), "78.90");
  EXPECT_EQ(f.Label_CurMonth->text(), "1234.56");
  EXPECT_EQ(f.Timer1->interval(), 180000);

  // The timer is stopped first, so that no refresh of its own uses up a scripted reply or adds a
  // request to the two counted below. Reset comes before Script so that the count starts from
  // nothing.
  f.Timer1->stop();
  env_.Platform().Reset();
  // The replies go out in the order of the requests: state 12 first, with 1.25 + 2.50 = 3.75, then
  // state 3, with three times 0.10.
  env_.Platform().Script("publisher", kReportPath,
                         SimJson::array({ReportReply({"1.25", "2.50"}, 12),
                                         ReportReply({"0.10", "0.10", "0.10"}, 3)}));
  f.Timer1Timer();
  EXPECT_EQ(f.Label4->text(), "3.75");
  EXPECT_EQ(f.Label6->text(), "0.30") << "three times 0.1, exactly";
  EXPECT_TRUE(f.Timer1->isActive()) << "the three-minute cycle starts";

  const std::string today = Today().toString("yyyy-MM-dd").toStdString();
  auto requests = env_.Platform().Requests("publisher", kReportPath);
  ASSERT_EQ(requests.size(), 2u);
  const std::string day = "startTime=" + today + "&endTime=" + today;
  // Searching backwards from position 0 can match only at the start, so this tests for a prefix
  // and leaves room for further parameters after it.
  EXPECT_EQ(requests[0]["query"].get<std::string>().rfind(
                day + "&payStatus=12&queryType=1&toPage=1&perPageSize=100", 0),
            0u);
  EXPECT_EQ(requests[1]["query"].get<std::string>().rfind(
                day + "&payStatus=3&queryType=3&toPage=1&perPageSize=100", 0),
            0u);

  const Json settled = Json::parse(R"({"yestoday":78.9,"month":1234.56})");
  // Here "yestoday" carries the sum settled today, the figure of Label6, and not yesterday's total
  // as in the report above. As a double, 0.1 added three times gives 0.30000000000000004, not 0.3.
  const Json todays = Json::parse(R"({"todayPay":3.75,"yestoday":0.3})");
  // The reports reach the service in the background, so the test waits for two and then looks for
  // each one without relying on their order.
  ASSERT_TRUE(PumpUntil([&] { return Incomes().size() >= 2; }, 20000));
  std::vector<Json> incomes = Incomes();
  EXPECT_NE(std::find(incomes.begin(), incomes.end(), settled), incomes.end());
  EXPECT_NE(std::find(incomes.begin(), incomes.end(), todays), incomes.end());

  // Signed out, a refresh does nothing at all.
  f.Timer1->stop();
  session_.Alimama->User.SignedIn = false;
  f.Timer1Timer();
  EXPECT_EQ(env_.Platform().Requests("publisher", kReportPath).size(), 2u);
  EXPECT_FALSE(f.Timer1->isActive());
}

TEST_F(OrderPageTest, DemoMonthPagedSortedAndColoured) {
  form_->Timer1Timer();
  EXPECT_NE(form_->Label4->text(), "0.00") << "the demo account has paid orders today";
  EXPECT_NE(form_->Label6->text(), "0.00") << "and orders settled today";

  const QDate from = page_->DateTimePicker1->date();
  const QDate to = page_->DateTimePicker2->date();
  // With today included, this makes a range of 90 days.
  EXPECT_EQ(from, Today().addDays(-89));
  EXPECT_EQ(to, Today());
  TPayments all = Report(from, to);
  // More than 100 and fewer than 200 orders make exactly two list pages. The test reads all[100]
  // and expects no third page, so it stops here if the demo data no longer fit.
  ASSERT_GT(all.size(), 100u);
  ASSERT_LT(all.size(), 200u);

  Query(0, "");
  QTableWidget* list = page_->ListView2;
  ASSERT_EQ(list->rowCount(), 100);
  EXPECT_EQ(page_->LabelPage->text(), QStringLiteral("第1页"));
  EXPECT_FALSE(page_->ButtonPrevPage->isEnabled());
  EXPECT_TRUE(page_->ButtonNextPage->isEnabled());
  EXPECT_EQ(form_->focusWidget(), page_->Edit2) << "the query gives the focus back";
  for (int row = 0; row < 100; ++row) {
    ASSERT_EQ(Cell(row, 0).toLongLong(), all[static_cast<size_t>(row)].taobaoTradeParentId);
  }

  // Every state, in its colour; cells by state.
  std::set<int> classes;
  for (int row = 0; row < list->rowCount(); ++row) {
    // The state is kept as data of the first column's item, so the check does not depend on a
    // shown text, and it moves with the row when the list is sorted.
    int statusClass = list->item(row, 0)->data(Qt::UserRole).toInt();
    classes.insert(statusClass);
    QColor colour = list->item(row, 2)->foreground().color();
    if (statusClass == 2) {
      EXPECT_EQ(colour, QColor(64, 128, 128));
      EXPECT_FALSE(Cell(row, 6).isEmpty());
    } else if (statusClass == 3) {
      EXPECT_EQ(colour, QColor(205, 207, 206));
      EXPECT_TRUE(Cell(row, 4).isEmpty());
    } else {
      EXPECT_EQ(colour, list->palette().color(QPalette::Text));
      EXPECT_TRUE(Cell(row, 6).isEmpty());
    }
  }
  // Without this, a state missing from the page would leave its branch above unchecked and the
  // test would still pass.
  EXPECT_TRUE(classes.count(1) && classes.count(2) && classes.count(3));

  Click(page_->ButtonNextPage);
  // The rest of the orders: 150 in all, for example, would leave 50 here.
  EXPECT_EQ(list->rowCount(), static_cast<int>(all.size()) - 100);
  EXPECT_EQ(Cell(0, 0).toLongLong(), all[100].taobaoTradeParentId);
  EXPECT_EQ(page_->LabelPage->text(), QStringLiteral("第2页"));
  EXPECT_EQ(page_->LabelProgress->text(), QStringLiteral("共%1条订单").arg(all.size()));
  EXPECT_TRUE(page_->ButtonPrevPage->isEnabled());
  EXPECT_FALSE(page_->ButtonNextPage->isEnabled());
  Click(page_->ButtonPrevPage);
  EXPECT_EQ(list->rowCount(), 100);
  EXPECT_EQ(Cell(0, 0).toLongLong(), all[0].taobaoTradeParentId);

  // The payment column by amount, lines without one last; then back; then by creation time.
  ClickHeader(4);
  // The first click sorts downwards. Everything from the first empty cell on has to be empty, and
  // the part before it has to fall by value; compared as text, "99.00" would stand before
  // "120.00".
  std::vector<QString> paid = ColumnTexts(4);
  auto firstEmpty = std::find(paid.begin(), paid.end(), QString());
  ASSERT_NE(firstEmpty, paid.begin());
  EXPECT_TRUE(std::all_of(firstEmpty, paid.end(), [](const QString& t) { return t.isEmpty(); }));
  EXPECT_TRUE(std::is_sorted(paid.begin(), firstEmpty, [](const QString& a, const QString& b) {
    return a.toDouble() > b.toDouble();
  })) << "by value: 120.00 comes before 99.00";
  EXPECT_EQ(list->item(0, 0)->data(Qt::UserRole).toInt() == 2,
            list->item(0, 2)->foreground().color() == QColor(64, 128, 128))
      << "a line keeps its colour when sorted";
  ClickHeader(4);
  paid = ColumnTexts(4);
  // The second click turns the order round, so the lines without a payment now lead.
  EXPECT_TRUE(paid.front().isEmpty());
  ClickHeader(1);
  std::vector<QString> created = ColumnTexts(1);
  // Read backwards, the times have to rise, so the newest order stands first. The texts begin with
  // year, month and day, so comparing them as text follows the time.
  EXPECT_TRUE(std::is_sorted(created.rbegin(), created.rend()));
  ClickHeader(1);
  created = ColumnTexts(1);
  EXPECT_TRUE(std::is_sorted(created.begin(), created.end()));

  // The picture: days of the month where paid, settled and invalid orders meet.
  page_->DateTimePicker1->setDate(Today().addDays(-10));
  page_->DateTimePicker2->setDate(Today().addDays(-6));
  Query(0, "");
  ASSERT_GT(list->rowCount(), 15);
  std::cout << "orders page screenshot: " << testing::SaveScreenshot(form_, "order_page") << "\n";
}

TEST_F(OrderPageTest, ByTitlePartAndByOrderNumber) {
  const QDate from = Today().addDays(-20);
  const QDate to = Today();
  page_->DateTimePicker1->setDate(from);
  TPayments all = Report(from, to);

  // The client keeps titles in the ANSI code page, so the searched text is converted before the
  // bytes are compared.
  const std::string title = Ansi("保温杯");
  size_t expected = 0;
  for (const TPayment& p : all) expected += p.auctionTitle.find(title) != std::string::npos;
  ASSERT_GT(expected, 0u);
  // Escape selects the text to type over; Enter runs the query.
  page_->ComboBox4->setCurrentIndex(0);
  // The space and the tab around the word have to be ignored: the row count is compared with the
  // number of titles that hold the bare word.
  page_->Edit2->setText(QStringLiteral(" 保温杯\t"));
  // Moving the cursor clears any selection, so the selected text below can only come from Escape.
  page_->Edit2->setCursorPosition(0);
  QTest::keyClick(page_->Edit2, Qt::Key_Escape);
  EXPECT_EQ(page_->Edit2->selectedText(), QStringLiteral(" 保温杯\t"));
  QTest::keyClick(page_->Edit2, Qt::Key_Return);
  ASSERT_EQ(page_->ListView2->rowCount(), static_cast<int>(expected));
  for (const QString& text : ColumnTexts(2)) EXPECT_TRUE(text.contains(QStringLiteral("保温杯")));
  for (const QString& text : ColumnTexts(1)) {
    EXPECT_GE(text.left(10), from.toString("yyyy-MM-dd"));
  }

  // A whole number: its one order, and the search ends there.
  const TPayment& wanted = all[std::min<size_t>(all.size() - 1, 40)];
  const QString number = QString::number(wanted.taobaoTradeParentId);
  ASSERT_EQ(number.size(), 16);
  // Clears the recorded requests, so that the count covers this query alone.
  env_.Platform().Reset();
  Query(1, number);
  ASSERT_EQ(page_->ListView2->rowCount(), 1);
  EXPECT_EQ(Cell(0, 0), number);
  EXPECT_EQ(page_->LabelProgress->text(), QStringLiteral("共1条订单"));
  EXPECT_FALSE(page_->ButtonNextPage->isEnabled());
  EXPECT_EQ(env_.Platform().Requests("publisher", kReportPath).size(), 1u)
      << "found on the first report page";

  // A part of a number: every order whose number holds it.
  const QString part = number.mid(6, 5);
  size_t holding = 0;
  for (const TPayment& p : all) {
    holding += QString::number(p.taobaoTradeParentId).contains(part);
  }
  Query(1, part);
  EXPECT_EQ(page_->ListView2->rowCount(), static_cast<int>(holding));
  for (const QString& text : ColumnTexts(0)) EXPECT_TRUE(text.contains(part));
}

TEST_F(OrderPageTest, WrongOrderNumbersAreRefusedWithTheirMessage) {
  // Fills the list first, so that there are rows which a refused query could wrongly remove.
  Query(0, "");
  const int rows = page_->ListView2->rowCount();
  ASSERT_GT(rows, 0);
  const size_t requests = env_.Platform().Requests("publisher", kReportPath).size();
  struct Case {
    QString typed;
    QString message;
  };
  // Only blanks count as no number at all. The last case has 21 digits, more than the 19 of the
  // largest signed 64-bit value, and gets the same message as a letter.
  for (const Case& c : {Case{"  ", QStringLiteral("请输入订单号。")},
                        Case{"36180x", QStringLiteral("订单号必须是数字。")},
                        Case{"361800000000000000000", QStringLiteral("订单号必须是数字。")}}) {
    SCOPED_TRACE(c.typed.toStdString());
    QString shown;
    Script script;
    script.Then(
        "the error box", [] { return VisibleMessageBox() != nullptr; },
        [&] {
          shown = VisibleMessageBox()->text();
          Click(VisibleMessageBox()->button(QMessageBox::Ok));
        },
        10000);
    script.Start();
    Query(1, c.typed);
    ASSERT_TRUE(PumpUntil([&] { return script.Done() || !script.Failure().empty(); }, 15000));
    EXPECT_EQ(script.Failure(), "");
    EXPECT_EQ(shown, c.message);
    EXPECT_EQ(page_->ListView2->rowCount(), rows) << "the list stays";
    EXPECT_TRUE(page_->Edit2->isEnabled());
  }
  // An unchanged count shows that the numbers were refused before anything was sent to the
  // platform.
  EXPECT_EQ(env_.Platform().Requests("publisher", kReportPath).size(), requests);
}

TEST_F(OrderPageTest, FromDateRuleKeepsTheRangeForwards) {
  QDateEdit* from = page_->DateTimePicker1;
  QDateEdit* to = page_->DateTimePicker2;
  EXPECT_EQ(from->minimumDate(), Today().addDays(-89));
  EXPECT_EQ(from->maximumDate(), Today().addDays(1));
  EXPECT_EQ(to->maximumDate(), Today().addDays(1));
  EXPECT_EQ(from->displayFormat(), QStringLiteral("yyyy年M月d日"));

  // Counted in days from today: to is -5, then from moves to -3 and pulls to up to -3. Setting to
  // to -10 is refused, so it stays at -3. Setting from to -100 stops at -89, and only the lower
  // limit of to follows it.
  to->setDate(Today().addDays(-5));
  from->setDate(Today().addDays(-3));
  EXPECT_EQ(to->date(), Today().addDays(-3)) << "a later from takes to along";
  to->setDate(Today().addDays(-10));
  EXPECT_EQ(to->date(), Today().addDays(-3)) << "to refuses a day before from";
  from->setDate(Today().addDays(-100));
  EXPECT_EQ(from->date(), Today().addDays(-89)) << "no further back than 89 days";
  EXPECT_EQ(to->minimumDate(), Today().addDays(-89));
  EXPECT_EQ(to->date(), Today().addDays(-3)) << "an earlier from leaves to";

  // One day: only its orders.
  from->setDate(Today().addDays(-3));
  Query(0, "");
  const QString day = Today().addDays(-3).toString("yyyy-MM-dd");
  ASSERT_GT(page_->ListView2->rowCount(), 0);
  for (const QString& created : ColumnTexts(1)) EXPECT_TRUE(created.startsWith(day));
}

TEST_F(OrderPageTest, PlatformThatStopsAnsweringLeavesThePageUsable) {
  // Every wait set here is shorter than the 4000 ms by which the reply is delayed, so the query
  // gives up before the answer comes.
  session_.Alimama->RequestLimits = {std::chrono::milliseconds(600), 2,
                                     std::chrono::milliseconds(100),
                                     std::chrono::milliseconds(1500)};
  env_.Platform().Script("publisher", kReportPath, SimJson::array({{{"delayMs", 4000}}}));

  // While the query waits, the window goes on handling its messages.
  int ticks = 0;
  bool disabledMeanwhile = false;
  QString progress;
  QTimer ticker;
  QObject::connect(&ticker, &QTimer::timeout, [&] {
    ++ticks;
    // The fifth tick comes about 250 ms after the start, well within the query, so the controls
    // and the progress text are seen as they are while it waits.
    if (ticks == 5) {
      disabledMeanwhile = !page_->ComboBox4->isEnabled() && !page_->Edit2->isEnabled() &&
                          !page_->ImageEx24->isEnabled() && !page_->DateTimePicker1->isEnabled();
      progress = page_->LabelProgress->text();
    }
  });
  ticker.start(50);
  QElapsedTimer clock;
  clock.start();
  Query(0, "");
  // Stopped as soon as the query returns, so only ticks handled during it are counted. Ten of them
  // at 50 ms mean about half a second of handled messages.
  ticker.stop();

  EXPECT_LT(clock.elapsed(), 10000);
  EXPECT_GE(ticks, 10) << "messages were handled during the query";
  EXPECT_TRUE(disabledMeanwhile);
  EXPECT_TRUE(progress.startsWith(QStringLiteral("正在查询第1页"))) << progress.toStdString();
  EXPECT_EQ(page_->ListView2->rowCount(), 0);
  EXPECT_EQ(page_->LabelProgress->text(), QStringLiteral("共0条订单"));
  for (QWidget* control :
       {static_cast<QWidget*>(page_->ComboBox4), static_cast<QWidget*>(page_->Edit2),
        static_cast<QWidget*>(page_->ImageEx24), static_cast<QWidget*>(page_->DateTimePicker1),
        static_cast<QWidget*>(page_->DateTimePicker2)}) {
    EXPECT_TRUE(control->isEnabled()) << control->objectName().toStdString();
  }

  // The platform answers again: so does the page.
  env_.Platform().Reset();
  Query(0, "");
  EXPECT_EQ(page_->ListView2->rowCount(), 100);
}

TEST_F(OrderPageTest, TheChartShowsEachOfTheLast30DaysAsTheListSumsIt) {
  Click(page_->ButtonChart);
  ASSERT_TRUE(page_->Chart->isVisible());
  EXPECT_FALSE(page_->ListView2->isVisible());
  // A copy, so the figures stay at hand while the page is switched back to the list.
  const std::vector<DayEarnings> days = page_->Chart->Days();
  ASSERT_EQ(days.size(), 30u);
  EXPECT_EQ(QDate(1899, 12, 30).addDays(static_cast<qint64>(days.back().day)), Today());

  // The list of the same days, summed by the day each order was created.
  Click(page_->ButtonChart);
  ASSERT_TRUE(page_->ListView2->isVisible());
  // From 29 days ago to today, both included, is the chart's 30 days.
  page_->DateTimePicker1->setDate(Today().addDays(-29));
  page_->DateTimePicker2->setDate(Today());
  Query(0, "");
  // Summed in Currency, as exact amounts, so that the texts can be compared without rounding
  // differences.
  std::map<QString, Currency> fees;
  std::map<QString, int> orders;
  for (;;) {
    for (int row = 0; row < page_->ListView2->rowCount(); ++row) {
      if (Cell(row, 5).isEmpty()) continue;  // no estimate: not a paid or settled order
      const QString day = Cell(row, 1).left(10);
      fees[day] = fees[day] + *Currency::Parse(Cell(row, 5).toStdString());
      ++orders[day];
    }
    // The button is disabled on the last page, which ends the walk once that page has been summed
    // as well.
    if (!page_->ButtonNextPage->isEnabled()) break;
    Click(page_->ButtonNextPage);
  }
  int daysWithOrders = 0;
  for (const DayEarnings& day : days) {
    const QString date =
        QDate(1899, 12, 30).addDays(static_cast<qint64>(day.day)).toString("yyyy-MM-dd");
    // A day that the list did not have gets a fresh entry here, so the chart has to show it with
    // no orders and an empty sum.
    EXPECT_EQ(day.fee.ToText(), fees[date].ToText()) << date.toStdString();
    EXPECT_EQ(day.orders, orders[date]) << date.toStdString();
    daysWithOrders += day.orders > 0 ? 1 : 0;
  }
  EXPECT_GE(daysWithOrders, 10) << "the demo month has orders on most days";

  // The figures of a day on hovering its bar.
  Click(page_->ButtonChart);
  size_t busiest = 0;
  for (size_t i = 0; i < days.size(); ++i) {
    // On equal fees the earlier day stays chosen, since only a larger one replaces it.
    if (days[i].fee > days[busiest].fee) busiest = i;
  }
  const QPoint at = page_->Chart->DayColumn(busiest).center();
  QTest::mouseMove(page_->Chart, at);
  // The tool-tip event is sent directly, so the test does not depend on the delay before a resting
  // mouse brings one up. sendEvent handles it at once and does not take it over, so it can live on
  // the stack.
  QHelpEvent hover(QEvent::ToolTip, at, page_->Chart->mapToGlobal(at));
  QApplication::sendEvent(page_->Chart, &hover);
  ASSERT_TRUE(PumpUntil([] { return QToolTip::isVisible(); }, 5000));
  const QString tip = QToolTip::text();
  EXPECT_TRUE(tip.contains(
      QStringLiteral("预估收入：%1 元").arg(QString::fromStdString(days[busiest].fee.ToText()))))
      << tip.toStdString();
  EXPECT_TRUE(tip.contains(QStringLiteral("订单：%1 笔").arg(days[busiest].orders)))
      << tip.toStdString();
  std::cout << "screenshot: " << testing::SaveScreenshot(form_, "orders_chart") << "\n";
}

TEST_F(OrderPageTest, TheCalendarSpeaksChineseWhateverTheSystemsLocale) {
  QCalendarWidget* calendar = page_->DateTimePicker1->calendarWidget();
  EXPECT_EQ(calendar->locale().language(), QLocale::Chinese);
  // Qt counts the days of the week from 1 for Monday.
  EXPECT_EQ(calendar->locale().dayName(1, QLocale::ShortFormat), QStringLiteral("周一"));
  // Opened as the user opens it, for the picture.
  QDateEdit* picker = page_->DateTimePicker1;
  // Eight pixels from the right edge lies the arrow that drops the calendar down; a click in the
  // middle would only land in the date text.
  QTest::mouseClick(picker, Qt::LeftButton, Qt::NoModifier,
                    QPoint(picker->width() - 8, picker->height() / 2));
  ASSERT_TRUE(PumpUntil([calendar] { return calendar->isVisible(); }, 3000));
  // The condition never holds, so this simply handles messages for 300 ms and gives the calendar
  // time to be drawn before the picture. The result does not matter.
  PumpUntil([] { return false; }, 300);
  std::cout << "calendar screenshot: " << testing::SaveScreenshot(form_, "calendar") << "\n";
}

}  // namespace
}  // namespace ravonde
