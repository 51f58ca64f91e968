/*
 * Computes a month of orders by arithmetic on the day number and stores none of them, so a day's
 * titles, amounts and numbers repeat on every run while its states move on with today's date.
 * DemoOrderReport turns the query's dates into days, walks back from today, has OrdersOf generate
 * each day, filters the result and formats just the requested page through Line. Days are whole
 * counts since 1970, and money stays in integer hundredths until it is written out.
 */
#include "demo_orders.h"

#include <algorithm>
#include <cinttypes>
#include <cstdint>
#include <cstdio>
#include <ctime>
#include <vector>

namespace ravonde::sim {
namespace {

using Json = nlohmann::ordered_json;

constexpr int kDays = 31;

const char* const kTitles[] = {
    "夏季纯棉短袖T恤男宽松半袖", "加厚珊瑚绒毛毯午睡毯",     "不锈钢保温杯大容量316",
    "儿童益智积木拼装玩具",      "无线蓝牙耳机降噪运动",     "女士真皮单肩斜挎包小方包",
    "手机壳硅胶防摔适用苹果",    "家用静音加湿器卧室大雾量", "坚果礼盒每日坚果混合装",
    "护手霜保湿滋润套装",        "运动跑步鞋男透气减震",     "厨房收纳置物架落地多层",
};

// Days since 1970-01-01 of a civil date, and back.
int64_t DaysFromCivil(int y, int m, int d) {
  std::tm date{};
  date.tm_year = y - 1900;
  date.tm_mon = m - 1;
  date.tm_mday = d;
  return static_cast<int64_t>(timegm(&date)) / 86400;
}

std::string CivilText(int64_t days) {
  const std::time_t at = static_cast<std::time_t>(days * 86400);
  std::tm date{};
  gmtime_r(&at, &date);
  char text[32];
  std::strftime(text, sizeof text, "%Y-%m-%d", &date);
  return text;
}

// "yyyy-mm-dd" as days since 1970; -1 for anything else.
int64_t DayOf(const std::string& text) {
  int y = 0, m = 0, d = 0;
  if (std::sscanf(text.c_str(), "%4d-%2d-%2d", &y, &m, &d) != 3 || m < 1 || m > 12 || d < 1 ||
      d > 31) {
    return -1;
  }
  // timegm normalises a day the month lacks, so 2024-02-30 counts as 2024-03-01.
  return DaysFromCivil(y, m, d);
}

// Takes the local calendar date but numbers it as a UTC day, which keeps day arithmetic free of
// clock changes.
int64_t Today() {
  std::time_t now = std::time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);
  return DaysFromCivil(local.tm_year + 1900, local.tm_mon + 1, local.tm_mday);
}

// The fields settled and paid are filled for status 3 alone.
struct Order {
  int64_t created = 0;   // day
  int seconds = 0;       // time of day
  int64_t settled = -1;  // day, or -1
  int status = 12;
  int64_t id = 0;
  std::string title;
  int count = 1;
  int64_t price = 0;  // hundredths
  int64_t fee = 0;
  int64_t paid = 0;
};

// The orders of one day, in the order they were created.
std::vector<Order> OrdersOf(int64_t day, int64_t today) {
  const int64_t age = today - day;
  const int perDay = 4 + static_cast<int>(day * 7 % 4);
  std::vector<Order> orders;
  for (int k = 0; k < perDay; ++k) {
    // A day has at most 7 orders, fewer than 16, so no two orders share a seed.
    const int64_t seed = day * 16 + k;
    Order o;
    o.created = day;
    // The step of 7980 s exceeds the largest offset, 2999 s, so times rise with k and end by
    // 22:07:59.
    o.seconds = 8 * 3600 + k * (2 * 3600 + 13 * 60) + static_cast<int>(seed * 37 % 3000);
    // The part from k is at most 233, below the 1000 between days, so numbers stay distinct.
    o.id = 3618000000000000 + day % 100000 * 1000 + k * 37 + 11;
    o.title = kTitles[seed * 7 % std::size(kTitles)];
    o.count = 1 + static_cast<int>(seed % 3);
    o.price = 1990 + seed * 7919 % 30000;
    // 5 to 30 percent of the price, rounded down: 1990 at 5 percent gives 99.
    o.fee = o.price * (5 + seed % 26) / 100;
    // Settled some days after the order, the first orders of a week ago today.
    const int64_t delay = k == 0 && age >= 7 && age <= 10 ? age : 7 + seed % 4;
    if (seed % 9 == 4) {
      o.status = 13;
    } else if (day + delay <= today) {
      o.status = seed % 11 == 5 ? 14 : 3;
    }
    if (o.status == 3) {
      o.settled = day + delay;
      o.paid = o.price - seed % 5 * 100;
    }
    if (age >= 0) orders.push_back(o);
  }
  return orders;
}

Json Line(const Order& o) {
  char clock[16];
  std::snprintf(clock, sizeof clock, "%02d:%02d:%02d", o.seconds / 3600, o.seconds / 60 % 60,
                o.seconds % 60);
  Json line = {{"auctionNum", o.count},
               {"auctionTitle", o.title},
               {"createTime", CivilText(o.created) + " " + clock}};
  line["earningTime"] = o.settled < 0 ? Json(nullptr) : Json(CivilText(o.settled) + " 01:00:00");
  line["feeString"] = Amount(o.fee);
  line["payStatus"] = o.status;
  line["taobaoTradeParentId"] = o.id;
  line["realPayFee"] = o.settled < 0 ? Json(nullptr) : Json(static_cast<double>(o.paid) / 100);
  line["totalAlipayFeeString"] = Amount(o.price);
  return line;
}

}  // namespace

std::string Amount(int64_t hundredths) {
  char text[32];
  std::snprintf(text, sizeof text, "%" PRId64 ".%02" PRId64, hundredths / 100, hundredths % 100);
  return text;
}

Json DemoOrderReport(const DemoReportQuery& query) {
  const int64_t today = Today();
  const int64_t start = DayOf(query.startDay);
  int64_t end = DayOf(query.endDay);
  // Without a valid end the report covers the start day alone.
  if (end < 0) end = start;
  const int perPage = query.perPage > 0 ? std::min(query.perPage, 100) : 100;
  const int page = std::max(1, query.page);

  std::vector<Order> matching;
  for (int64_t day = today; day > today - kDays; --day) {
    std::vector<Order> orders = OrdersOf(day, today);
    for (auto o = orders.rbegin(); o != orders.rend(); ++o) {
      // For type 3 an unsettled order yields -1, which is below any valid start, so it drops out.
      const int64_t when = query.queryType == 3 ? o->settled : o->created;
      if (start < 0 || when < start || when > end) continue;
      if (!query.payStatus.empty() && std::to_string(o->status) != query.payStatus) continue;
      matching.push_back(*o);
    }
  }
  Json lines = Json::array();
  // Page 2 of 20 covers indices 20 to 39; a page past the end gives an empty list, while items
  // still counts every match.
  for (size_t i = static_cast<size_t>(page - 1) * perPage;
       i < matching.size() && i < static_cast<size_t>(page) * perPage; ++i) {
    lines.push_back(Line(matching[i]));
  }
  return {{"paymentList", std::move(lines)},
          {"paginator", {{"page", page}, {"items", matching.size()}, {"length", perPage}}}};
}

}  // namespace ravonde::sim
