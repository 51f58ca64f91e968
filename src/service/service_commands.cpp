/*
 * Writes the JSON text of the requests and reads the viper and conv replies into plain structs.
 * Nothing here keeps state or talks to the network: the request text is meant for the service
 * channel, whose parsed reply the readers take. A reply that is no JSON object leaves the defaults
 * in place instead of raising an error, so a caller has to look at the fields to tell success from
 * failure.
 */
#include "service/service_commands.h"

#include <cstdint>

#include "base/codepage.h"

namespace ravonde {
namespace {

Json Amount(Currency amount) {
  return amount.ToDouble();
}

// True only for a real JSON true: a missing member, the number 1 and the text "true" all give
// false.
bool JsonBool(const Json& object, const char* name) {
  auto member = object.find(name);
  return member != object.end() && member->is_boolean() && member->get<bool>();
}

// Values outside 32 bits become 0 instead of being cut: 3000000000 gives 0, not a negative size.
int JsonInt(const Json& object, const char* name) {
  std::optional<int64_t> value = JsonInt64(object, name);
  return value && *value >= INT32_MIN && *value <= INT32_MAX ? static_cast<int>(*value) : 0;
}

}  // namespace

// WriteJson supplies the quotes around the nick, which is why the format text has none: id 7 and
// nick ab give {"id":7,"nick":"ab"}.
std::string ViperRequest(int32_t memberId, const std::string& nick) {
  // Formatted as text; the nick goes in as a JSON text literal, never as raw bytes.
  return "{\"id\":" + std::to_string(memberId) + ",\"nick\":" + WriteJson(Json(nick)) + "}";
}

std::string AuthRequest(const std::string& cookie) {
  return WriteJson(Json{{"cookie", cookie}});
}

std::string ConvRequest(const std::string& tbToken, int64_t itemId, int32_t zoneId,
                        int32_t siteId) {
  return WriteJson(Json{{"token", tbToken},
                        {"item", std::to_string(itemId)},
                        {"zone", std::to_string(zoneId)},
                        {"site", std::to_string(siteId)}});
}

std::string ItemRequest(int64_t itemId) {
  return "{\"items\":[" + std::to_string(itemId) + "]}";
}

std::string AuctionRequest(const std::string& query, int page, int minRate, bool couponOnly) {
  return WriteJson(Json{{"q", query},
                        {"pagesize", kAuctionPageSize},
                        {"page", page},
                        {"minrate", minRate},
                        {"coupon", couponOnly}});
}

std::string TaoTokenRequest(const std::string& url, const std::string& title,
                            const std::string& icon, int32_t memberId) {
  return WriteJson(Json{{"url", url}, {"title", title}, {"icon", icon}, {"uid", memberId}});
}

std::string ShortLinkRequest(const std::string& domain, const std::string& url,
                             const std::string& title, const std::string& taoToken,
                             const std::string& image) {
  return WriteJson(Json{{"domain", domain},
                        {"url", url},
                        {"title", title},
                        {"taotoken", taoToken},
                        {"image", image}});
}

std::string SettledIncomeRequest(Currency yesterdaySettled, Currency monthSettled) {
  return WriteJson(Json{{"yestoday", Amount(yesterdaySettled)}, {"month", Amount(monthSettled)}});
}

std::string TodayIncomeRequest(Currency todayPaid, Currency todaySettled) {
  return WriteJson(Json{{"todayPay", Amount(todayPaid)}, {"yestoday", Amount(todaySettled)}});
}

std::string ReportErrorRequest(const CrashReport& report) {
  return WriteJson(Json{{"path", report.path},
                        {"user", report.user},
                        {"object", report.object},
                        {"exception", report.exception}});
}

bool ViperReply::SaleDisabled() const {
  // The comparison is exact, so "Sale" does not count.
  for (const std::string& name : disabledFunctions) {
    if (name == "sale") return true;
  }
  return false;
}

ViperReply ReadViperReply(const Json& reply) {
  ViperReply r;
  if (!reply.is_object()) return r;
  // Tested first so that a missing url stays unset and can be told from an empty one.
  if (reply.contains("url")) r.url = JsonText(reply, "url");
  r.width = JsonInt(reply, "width");
  r.height = JsonInt(reply, "height");
  // Stays unset when the member is missing or no boolean, so a caller can tell that from a plain
  // false, which result does not allow.
  if (auto member = reply.find("break"); member != reply.end() && member->is_boolean()) {
    r.breakOnDecline = member->get<bool>();
  }
  r.result = JsonBool(reply, "result");
  r.lastTime = JsonInt64(reply, "lasttime").value_or(0);
  r.lastIp = JsonText(reply, "lastip");
  r.token = JsonText(reply, "token");
  r.tbToken = JsonText(reply, "tbtoken");
  r.code = JsonText(reply, "code");
  if (auto list = reply.find("disabledfunction"); list != reply.end() && list->is_array()) {
    for (const Json& name : *list) {
      // Entries that are not text are skipped without spoiling the rest of the list.
      if (name.is_string()) r.disabledFunctions.push_back(Utf8ToAnsiText(name.get<std::string>()));
    }
  }
  r.message = JsonText(reply, "message");
  return r;
}

ConvReply ReadConvReply(const Json& reply) {
  ConvReply r;
  if (!reply.is_object()) return r;
  r.url = JsonText(reply, "url");
  // Left unset when the member is missing, so that no rate can be told from a rate of 0.
  if (auto rate = reply.find("rate"); rate != reply.end()) r.rate = JsonCurrency(*rate);
  r.code = JsonInt64(reply, "code");
  r.message = JsonText(reply, "message");
  return r;
}

bool IsTokenRefused(int64_t code) {
  return code == 15 || code == 27;
}

}  // namespace ravonde
