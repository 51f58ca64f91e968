#include <cstdint>
#include <optional>

#include "alimama/alimama.h"
#include "alimama/platform_request.h"
#include "base/build_settings.h"
#include "base/json.h"

namespace ravonde {
namespace {

// A number or decimal text; 0 for null and anything else.
Currency AmountOf(const Json& object, const char* name) {
  auto member = object.find(name);
  if (member == object.end()) return {};
  return JsonCurrency(*member).value_or(Currency{});
}

// "yyyy-mm-dd hh:nn:ss"; 0 for anything else.
DateTime DateTimeOf(const Json& object, const char* name) {
  auto member = object.find(name);
  if (member == object.end() || !member->is_string()) return 0;
  return ParseDateTime(member->get_ref<const Json::string_t&>()).value_or(0);
}

TPayment ReadPayment(const Json& line) {
  TPayment p;
  p.auctionNum = Low32(JsonInt64(line, "auctionNum"));
  p.auctionTitle = JsonText(line, "auctionTitle");
  p.createTime = DateTimeOf(line, "createTime");
  p.earningTime = DateTimeOf(line, "earningTime");
  p.fee = AmountOf(line, "feeString");
  p.payStatus = Low32(JsonInt64(line, "payStatus"));
  p.taobaoTradeParentId = JsonInt64(line, "taobaoTradeParentId").value_or(0);
  p.realPayFee = AmountOf(line, "realPayFee");
  p.totalAlipayFee = AmountOf(line, "totalAlipayFeeString");
  return p;
}

}  // namespace

bool TAlimamaUser::ReloadContext() {
  MemberId = 0;
  MmNick.clear();
  Json data = ParseReplyBytes(
      Owner.context(),
      PlatformRequestBytes(
          Owner, PublisherAddress(Owner.context().settings, "/common/getUnionPubContextInfo.json"),
          Cookie, "", PlatformCookie::kAccount),
      true);
  if (!data.is_object() || data.contains("noLogin") || !data.contains("memberid")) return false;
  MemberId = Low32(JsonInt64(data, "memberid"));
  MmNick = JsonText(data, "mmNick");
  return true;
}

bool TAlimamaUser::ReloadAccount() {
  CurMonthTotal = {};
  YesterdayTotal = {};
  Json data = ParseReplyBytes(
      Owner.context(),
      PlatformRequestBytes(
          Owner, PublisherAddress(Owner.context().settings, "/overview/unionaccountinfo.json"),
          Cookie, "", PlatformCookie::kAccount),
      true);
  if (!data.is_object() || !data.contains("curMonthTotal")) return false;
  CurMonthTotal = AmountOf(data, "curMonthTotal");
  YesterdayTotal = AmountOf(data, "yesterdayTotal");
  return true;
}

void TAlimamaUser::GetPayments(int queryType, int payStatus, DateTime startDate, DateTime endDate,
                               int page, TPayments& list) {
  list.clear();
  std::string status = payStatus > 0 ? std::to_string(payStatus) : "";
  if (!SignedIn) return;
  if (endDate == 0) endDate = startDate;
  if (startDate > endDate) return;

  std::string address =
      PublisherAddress(Owner.context().settings,
                       "/report/getTbkPaymentDetails.json?startTime=" + FormatDate(startDate) +
                           "&endTime=" + FormatDate(endDate) + "&payStatus=" + status +
                           "&queryType=" + std::to_string(queryType) +
                           "&toPage=" + std::to_string(page) + "&perPageSize=100");
  Json data = ParseReplyBytes(
      Owner.context(), PlatformRequestBytes(Owner, address, Cookie, "", PlatformCookie::kAccount),
      true);
  if (!data.is_object()) return;
  auto lines = data.find("paymentList");
  if (lines == data.end() || !lines->is_array()) return;
  for (const Json& line : *lines) {
    if (line.is_object()) list.push_back(ReadPayment(line));
  }
}

}  // namespace ravonde
