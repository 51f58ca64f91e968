/*
 * Asks the service for a short link and falls back to the caller's own url. A missing reply, a
 * refusal or a standard exception all leave the result empty, which is what selects the fallback.
 */
#include "service/short_link.h"

#include <exception>
#include <optional>

#include "base/build_settings.h"
#include "base/codepage.h"
#include "base/json.h"
#include "base/text_helpers.h"
#include "service/service_channel.h"
#include "service/service_commands.h"

namespace ravonde {
std::string RequestShortLink(const Context& context, const std::string& url,
                             const std::string& domain, const std::string& title,
                             const std::string& taoToken, const std::string& image) {
  std::string result;
  try {
    std::optional<Json> reply = CallService(context, service_command::kShortLink,
                                            ShortLinkRequest(domain, url, title, taoToken, image));
    if (reply) {
      auto ok = reply->find("result");
      // The type is tested before the value is read, so a result of 1 or a text counts as a
      // refusal.
      if (ok != reply->end() && ok->is_boolean() && ok->get<bool>() &&
          reply->contains("shortLink")) {
        // A link of blanks trims to empty and counts as none.
        result = Trim(JsonText(*reply, "shortLink"));
      }
    }
  } catch (const std::exception&) {
    result.clear();
  }
  return result.empty() ? url : result;
}

std::vector<std::string> ShortLinkChoices(const BuildSettings& settings) {
  return {Ansi("随机选择"), settings.shortLinkDomain, settings.publicShortLinkDomain1,
          settings.publicShortLinkDomain2};
}

}  // namespace ravonde
