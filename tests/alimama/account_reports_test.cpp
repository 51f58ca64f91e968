// Who the session belongs to, the earnings figures and the orders report, read from the
// simulator's publisher host.
#include <set>
#include <string>
#include <vector>

#include "account_fixture.h"
#include "base/codepage.h"
#include "base/date_time.h"

namespace ravonde::testing {
namespace {

// Adds access to the orders report's requests, kept apart from the context request that SignIn
// makes.
class AccountReportsTest : public AccountTest {
 protected:
  static std::vector<nlohmann::json> ReportRequests() {
    return Sim().Requests("publisher", "/report/getTbkPaymentDetails.json");
  }
};

// Midnight at the start of the day. Whole numbers added to a DateTime are days, and 0 stands for
// no date.
DateTime Day(int year, int month, int day) {
  return EncodeDateTime({year, month, day});
}

DateTime At(int year, int month, int day, int hour, int minute, int second) {
  return EncodeDateTime({year, month, day, hour, minute, second});
}

// The report's query as sent, without the stamp and token that every request gets.
std::string ReportQuery(const nlohmann::json& request) {
  // The cut is at the first "&t=". If that is absent, find gives npos and the whole query is
  // returned.
  std::string query = request["query"];
  return query.substr(0, query.find("&t="));
}

TEST_F(AccountReportsTest, ContextNamesTheSessionsAccount) {
  // Only the cookie is set, not SignedIn: the context can be asked before the account counts as
  // signed in, which is the order SignIn relies on.
  client_.User.Cookie = DemoCookie();
  EXPECT_TRUE(client_.User.ReloadContext());
  EXPECT_EQ(client_.User.MemberId, 123456789);
  EXPECT_EQ(client_.User.MmNick, Ansi("测试账号"));
  auto requests = Publisher("/common/getUnionPubContextInfo.json");
  ASSERT_EQ(requests.size(), 1u);
  // The server library trims the header's last blank.
  EXPECT_EQ(LoggedHeader(requests[0], "Cookie") + " ", DemoCookie());
}

TEST_F(AccountReportsTest, ContextWithoutAnAccountLeavesItEmpty) {
  struct Case {
    const char* name;
    const char* scenario;
    std::string cookie;
  };
  for (const Case& c : {Case{"noLogin", "context-no-login", DemoCookie()},
                        Case{"no session cookie", "", "cna=cnaDemo01; "},
                        Case{"session ended", "session-ended", DemoCookie()}}) {
    SCOPED_TRACE(c.name);
    Sim().Reset();
    if (*c.scenario) Sim().Scenario(c.scenario);
    client_.User.Cookie = c.cookie;
    // Stale values, so that the checks below show them being cleared rather than never set.
    client_.User.MemberId = 5;
    client_.User.MmNick = "old";
    EXPECT_FALSE(client_.User.ReloadContext());
    EXPECT_EQ(client_.User.MemberId, 0);
    EXPECT_EQ(client_.User.MmNick, "");
  }
  // A session without an account is an expected answer and must not be reported as a crash.
  EXPECT_TRUE(crashes_.reports.empty());
}

TEST_F(AccountReportsTest, FiguresAreExactAmounts) {
  // A JSON number and a decimal text.
  Sim().Scenario("account", {{"curMonthTotal", 1234.56}, {"yesterdayTotal", "19.9"}});
  ASSERT_NO_FATAL_FAILURE(SignIn());
  EXPECT_TRUE(client_.User.ReloadAccount());
  // A currency unit is a ten-thousandth: 1234.56 is 12345600 units and 19.9 is 199000. Comparing
  // units shows that no rounding crept in.
  EXPECT_EQ(client_.User.CurMonthTotal, Currency::FromUnits(12345600));
  EXPECT_EQ(client_.User.YesterdayTotal, Currency::FromUnits(199000));

  Sim().Scenario("account-no-figures");
  // The figures of the successful reload above must not remain after a failed one.
  EXPECT_FALSE(client_.User.ReloadAccount());
  EXPECT_EQ(client_.User.CurMonthTotal, Currency{});
  EXPECT_EQ(client_.User.YesterdayTotal, Currency{});
}

TEST_F(AccountReportsTest, EndedSessionSignsTheAccountOut) {
  ASSERT_NO_FATAL_FAILURE(SignIn());
  int logouts = 0;
  client_.OnLogouted = [&](TAlimama& sender) {
    EXPECT_EQ(&sender, &client_);
    ++logouts;
  };
  // Switched on only after SignIn, whose own context check would fail on an ended session.
  Sim().Scenario("session-ended");
  client_.User.CurMonthTotal = Currency::FromInteger(5);

  EXPECT_FALSE(client_.User.ReloadAccount());

  EXPECT_EQ(logouts, 1);
  EXPECT_FALSE(client_.User.SignedIn);
  EXPECT_EQ(client_.User.Cookie, "");
  EXPECT_EQ(client_.User.CurMonthTotal, Currency{});
  // Starts with one entry to show that GetPayments empties the list even when it sends nothing.
  TPayments list(1);
  client_.User.GetPayments(1, 0, Day(2024, 5, 1), 0, 1, list);
  EXPECT_TRUE(list.empty());
  EXPECT_EQ(logouts, 1) << "signed out: no request";
}

TEST_F(AccountReportsTest, PaymentLinesWithTheirMembers) {
  ASSERT_NO_FATAL_FAILURE(SignIn());
  Sim().Scenario("payments");
  // The arguments are query type, status, first day, last day, page and result. Status 0 asks for
  // every status and is sent as an empty payStatus.
  TPayments list;
  client_.User.GetPayments(1, 0, Day(2024, 5, 1), Day(2024, 5, 3), 1, list);

  auto requests = ReportRequests();
  ASSERT_EQ(requests.size(), 1u);
  EXPECT_EQ(ReportQuery(requests[0]),
            "startTime=2024-05-01&endTime=2024-05-03&payStatus=&queryType=1&toPage=1&"
            "perPageSize=100");
  ASSERT_EQ(list.size(), 3u);

  // Status 12: paid, not settled; its earningTime and realPayFee are null.
  const TPayment& paid = list[0];
  EXPECT_EQ(paid.auctionNum, 1);
  EXPECT_EQ(paid.auctionTitle, Ansi("测试商品1"));
  EXPECT_EQ(paid.createTime, At(2024, 5, 1, 8, 0, 0));
  // A null time is read as 0 and a null amount as zero.
  EXPECT_EQ(paid.earningTime, 0);
  EXPECT_EQ(paid.fee, Currency::FromUnits(3700));
  EXPECT_EQ(paid.payStatus, 12);
  EXPECT_EQ(paid.realPayFee, Currency{});
  EXPECT_EQ(paid.taobaoTradeParentId, 1000000000000000000);
  EXPECT_EQ(paid.totalAlipayFee, Currency::FromUnits(199000));

  // The settled counterpart of the line above: status 3, with both the settlement time and the
  // settled amount filled in.
  const TPayment& settled = list[1];
  EXPECT_EQ(settled.createTime, At(2024, 5, 1, 8, 0, 37));
  EXPECT_EQ(settled.earningTime, At(2024, 5, 1, 23, 59, 59));
  EXPECT_EQ(settled.payStatus, 3);
  EXPECT_EQ(settled.realPayFee, Currency::FromInteger(3));
  EXPECT_EQ(settled.totalAlipayFee, Currency::FromUnits(398000));
  // Differs from the first order by one in the nineteenth digit. A double cannot hold that, so the
  // number has to be read as a 64-bit integer.
  EXPECT_EQ(settled.taobaoTradeParentId, 1000000000000000001);
}

TEST_F(AccountReportsTest, StatusQueryTypeAndSingleDay) {
  ASSERT_NO_FATAL_FAILURE(SignIn());
  Sim().Scenario("payments", {{"count", 9}});
  TPayments list;
  // The last day is 0, which means the first day alone, and the time 15:30 is dropped: both dates
  // are sent as 2024-02-29.
  client_.User.GetPayments(3, 12, At(2024, 2, 29, 15, 30, 0), 0, 2, list);
  EXPECT_TRUE(list.empty()) << "three lines of status 12 fit on page 1";
  client_.User.GetPayments(3, 12, At(2024, 2, 29, 15, 30, 0), 0, 1, list);
  ASSERT_EQ(list.size(), 3u);
  for (const TPayment& p : list) EXPECT_EQ(p.payStatus, 12);

  auto requests = ReportRequests();
  ASSERT_EQ(requests.size(), 2u);
  // Index 1 is the second call, the one for page 1; status and query type are passed on as given.
  EXPECT_EQ(ReportQuery(requests[1]),
            "startTime=2024-02-29&endTime=2024-02-29&payStatus=12&queryType=3&toPage=1&"
            "perPageSize=100");
}

TEST_F(AccountReportsTest, CallersPageUntilAPageIsNotFull) {
  ASSERT_NO_FATAL_FAILURE(SignIn());
  Sim().Scenario("payments", {{"count", 250}});
  std::vector<size_t> sizes;
  TPayments all;
  for (int page = 1;; ++page) {
    TPayments list;
    // The report has no total, so a page with fewer than 100 lines is the sign of the end. With
    // 250 orders that is the third page, with 50.
    client_.User.GetPayments(1, 0, Day(2024, 5, 1), Day(2024, 5, 31), page, list);
    sizes.push_back(list.size());
    all.insert(all.end(), list.begin(), list.end());
    if (list.size() < 100) break;
  }
  EXPECT_EQ(sizes, (std::vector<size_t>{100, 100, 50}));
  ASSERT_EQ(all.size(), 250u);
  // Consecutive numbers across the page borders prove that no order is lost or read twice.
  for (size_t i = 0; i < all.size(); ++i) {
    ASSERT_EQ(all[i].taobaoTradeParentId, 1000000000000000000 + static_cast<int64_t>(i));
  }
}

TEST_F(AccountReportsTest, DemoMonthByDaysStatusAndQueryType) {
  ASSERT_NO_FATAL_FAILURE(SignIn());
  // Taken once, so that all ranges and comparisons below mean the same day.
  const DateTime today = DateOf(NowLocal());
  TPayments all;
  // The bound of nine pages keeps the test from looping for ever if no page came back short.
  for (int page = 1; page < 10; ++page) {
    TPayments list;
    // Asks for 90 days, both ends included, while the checks below expect orders from the last 30
    // days only.
    client_.User.GetPayments(1, 0, today - 89, today, page, list);
    all.insert(all.end(), list.begin(), list.end());
    if (list.size() < 100) break;
  }
  ASSERT_GT(all.size(), 100u) << "a month of orders takes more than one page";
  std::set<int> statuses;
  for (size_t i = 0; i < all.size(); ++i) {
    const TPayment& p = all[i];
    statuses.insert(p.payStatus);
    EXPECT_EQ(std::to_string(p.taobaoTradeParentId).size(), 16u);
    EXPECT_GE(DateOf(p.createTime), today - 30);
    // Holds in both directions: a settled order has a settlement time, and no other status has
    // one.
    EXPECT_EQ(p.earningTime != 0, p.payStatus == 3);
    if (i > 0) {
      // Equal times are allowed. The comparison also runs across page borders, because all holds
      // the pages joined.
      EXPECT_LE(p.createTime, all[i - 1].createTime) << "newest first";
    }
  }
  EXPECT_EQ(statuses, (std::set<int>{3, 12, 13, 14}));

  // Today's paid orders by the day they were made, and the ones settled today.
  TPayments paid;
  // Query type 1 selects by the day an order was made.
  client_.User.GetPayments(1, 12, today, 0, 1, paid);
  ASSERT_FALSE(paid.empty());
  for (const TPayment& p : paid) {
    EXPECT_EQ(p.payStatus, 12);
    EXPECT_EQ(DateOf(p.createTime), today);
  }
  TPayments settled;
  // Query type 3 selects by the day of settlement, so these orders were made on earlier days and
  // would be missing from a type 1 query for today.
  client_.User.GetPayments(3, 3, today, 0, 1, settled);
  ASSERT_FALSE(settled.empty());
  for (const TPayment& p : settled) {
    EXPECT_EQ(p.payStatus, 3);
    EXPECT_EQ(DateOf(p.earningTime), today);
    EXPECT_LT(DateOf(p.createTime), today);
  }

  TPayments before;
  // A range that ends 40 days ago lies wholly before the oldest demo order.
  client_.User.GetPayments(1, 0, today - 80, today - 40, 1, before);
  EXPECT_TRUE(before.empty());
}

TEST_F(AccountReportsTest, NoRequestWhenSignedOutOrTheRangeIsBackwards) {
  TPayments list(2);
  // The cookie alone is not enough: GetPayments goes by SignedIn, which is still false.
  client_.User.Cookie = DemoCookie();
  client_.User.GetPayments(1, 0, Day(2024, 5, 1), Day(2024, 5, 2), 1, list);
  EXPECT_TRUE(list.empty()) << "not signed in";

  ASSERT_NO_FATAL_FAILURE(SignIn());
  // Puts stale entries back, since the call above emptied the list.
  list.resize(2);
  client_.User.GetPayments(1, 0, Day(2024, 5, 2), Day(2024, 5, 1), 1, list);
  EXPECT_TRUE(list.empty()) << "start after end";
  // Looks at the report's path only, because SignIn has sent a context request by now.
  EXPECT_TRUE(ReportRequests().empty());
}

}  // namespace
}  // namespace ravonde::testing
