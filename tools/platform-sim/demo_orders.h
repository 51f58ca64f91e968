#pragma once

#include <nlohmann/json.hpp>

#include <cstdint>
#include <string>

namespace ravonde::sim {

// The demo account's orders: a month of them up to today (the machine's local date), four to
// seven a day, the same lines for the same day on every run. Recent ones are paid (12), older
// ones settled (3) some days after they were created, others invalid (13) or received but not
// settled (14), so that a list shows every state. Order numbers have 16 digits.

struct DemoReportQuery {
  int queryType = 1;      // 1: by the day the order was created; 3: by the day it was settled
  std::string payStatus;  // empty: every state
  std::string startDay;   // "yyyy-mm-dd"
  std::string endDay;     // "yyyy-mm-dd"
  int page = 1;           // from 1
  int perPage = 100;
};

// One page of the report, newest order first: {"paymentList": [...], "paginator": {...}} with
// the members the platform sends.
nlohmann::ordered_json DemoOrderReport(const DemoReportQuery& query);

// An amount of money as the platform writes it: "12.30" for 1230 hundredths.
std::string Amount(int64_t hundredths);

}  // namespace ravonde::sim
