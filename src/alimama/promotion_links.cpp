#include <optional>

#include "alimama/alimama.h"
#include "base/json.h"
#include "service/crash_report.h"
#include "service/service_channel.h"
#include "service/service_commands.h"
#include "service/service_session.h"

namespace ravonde {
namespace {

// conv requests of one GetPromotionLink at most. A failed exchange has already shown its error
// box, and a service that keeps answering without a link will not change its mind; three asks
// allow for a refused token renewed twice.
constexpr int kMaxConvRequests = 3;

void ClearLink(TLink& link) {
  link.clickUrl.clear();
  link.shortLinkUrl.clear();
  link.taoToken.clear();
  link.url.clear();
}

}  // namespace

void TAlimama::GetPromotionLink(int32_t siteId, int32_t zoneId, TLink& link, int64_t itemId) {
  ClearLink(link);
  link.rate = {};
  if (itemId <= 0 || siteId == 0 || zoneId == 0) return;

  std::string& token = context_.service.TbToken;
  for (int asked = 0; asked < kMaxConvRequests; ++asked) {
    if (token.empty()) {
      User.Authorize();
      if (token.empty()) return;
    }
    std::optional<Json> reply =
        CallService(context_, service_command::kConv, ConvRequest(token, itemId, zoneId, siteId));
    if (!reply) continue;
    ConvReply conv = ReadConvReply(*reply);
    if (reply->contains("url")) {
      link.url = conv.url;
      link.rate = conv.rate.value_or(Currency{});
      if (!link.url.empty()) return;
    } else if (conv.code) {
      if (!IsTokenRefused(*conv.code)) {
        ReportFatal(context_, conv.message, "genURL", kFatalWarning);
        return;
      }
      // The token is no longer accepted: a new one from the authorisation, then ask again.
      token.clear();
    }
  }
  link.rate = {};
}

std::string TAlimama::GetTaoToken(const std::string& url, const std::string& title,
                                  const std::string& icon) {
  std::optional<Json> reply = CallService(context_, service_command::kTaoToken,
                                          TaoTokenRequest(url, title, icon, User.MemberId));
  if (!reply || !reply->contains("taoToken")) return {};
  return JsonText(*reply, "taoToken");
}

void TAlimama::ConvertUrl(const std::string&, int32_t, int32_t, TLink& link) {
  ClearLink(link);
}

}  // namespace ravonde
