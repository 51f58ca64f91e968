#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "base/currency.h"
#include "base/json.h"

namespace ravonde {

// The nine commands of the service: the last segment of the command's address.
namespace service_command {
inline constexpr const char* kViper = "viper";
inline constexpr const char* kAuth = "auth";
inline constexpr const char* kConv = "conv";
inline constexpr const char* kItem = "item";
inline constexpr const char* kAuction = "auction";
inline constexpr const char* kTaoToken = "taoToken";
inline constexpr const char* kShortLink = "shortLink";
inline constexpr const char* kIncome = "income";
inline constexpr const char* kReportError = "reportError";
}  // namespace service_command

// Requests: the UTF-8 JSON text to hand to CallService or PostCommandAsync, members in the order
// the service reads them. Text arguments are ANSI text.

// {"id":<id>,"nick":"<nick>"}. The nick is written with the JSON writer's escapes, so that a
// nick holding a quote, a backslash or a control character cannot break the request; any other
// nick (a slash aside, which the writer escapes too) gives the bytes of the plain format.
std::string ViperRequest(int32_t memberId, const std::string& nick);
std::string AuthRequest(const std::string& cookie);
// Ids go as decimal texts.
std::string ConvRequest(const std::string& tbToken, int64_t itemId, int32_t zoneId, int32_t siteId);
// {"items":[<id>]}
std::string ItemRequest(int64_t itemId);
inline constexpr int kAuctionPageSize = 40;
std::string AuctionRequest(const std::string& query, int page, int minRate, bool couponOnly);
std::string TaoTokenRequest(const std::string& url, const std::string& title,
                            const std::string& icon, int32_t memberId);
std::string ShortLinkRequest(const std::string& domain, const std::string& url,
                             const std::string& title, const std::string& taoToken,
                             const std::string& image);
// The form sent once the account figures are loaded.
std::string SettledIncomeRequest(Currency yesterdaySettled, Currency monthSettled);
// The form of the periodic earnings refresh.
std::string TodayIncomeRequest(Currency todayPaid, Currency todaySettled);

// The crash report, the request of reportError. Texts are ANSI text.
struct CrashReport {
  std::string path;    // full path of the executable
  int32_t user = 0;    // the member id, 0 before the platform sign-in
  std::string object;  // class name of the object in whose event the error arose
  std::string exception;
};
std::string ReportErrorRequest(const CrashReport& report);

// The viper reply. A missing member counts as empty text, 0, false or an empty list. Texts are
// ANSI text.
struct ViperReply {
  std::optional<std::string> url;  // a notice page to show before going on
  int width = 0;
  int height = 0;
  std::optional<bool> breakOnDecline;  // the member "break"
  bool result = false;
  int64_t lastTime = 0;  // seconds since 1970-01-01 00:00 UTC
  std::string lastIp;
  std::string token;
  std::string tbToken;
  std::string code;
  std::vector<std::string> disabledFunctions;
  std::string message;

  bool SaleDisabled() const;
};
ViperReply ReadViperReply(const Json& reply);

// The conv reply: url and rate on success, code and message on failure.
struct ConvReply {
  std::string url;
  std::optional<Currency> rate;
  std::optional<int64_t> code;
  std::string message;
};
ConvReply ReadConvReply(const Json& reply);

// Codes 15 and 27 of conv: the conversion token is no longer accepted, and a new one from auth
// is needed.
bool IsTokenRefused(int64_t code);

}  // namespace ravonde
