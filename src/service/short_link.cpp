#include "service/short_link.h"

#include <exception>
#include <optional>

#include "base/json.h"
#include "service/service_channel.h"
#include "service/service_commands.h"

namespace ravonde {
namespace {

std::string TrimBlanksAndControls(const std::string& text) {
  auto kept = [](char c) { return static_cast<unsigned char>(c) > ' '; };
  size_t begin = 0;
  size_t end = text.size();
  while (begin < end && !kept(text[begin])) ++begin;
  while (end > begin && !kept(text[end - 1])) --end;
  return text.substr(begin, end - begin);
}

}  // namespace

std::string RequestShortLink(const std::string& url, const std::string& domain,
                             const std::string& title, const std::string& taoToken,
                             const std::string& image) {
  std::string result;
  try {
    std::optional<Json> reply = CallService(service_command::kShortLink,
                                            ShortLinkRequest(domain, url, title, taoToken, image));
    if (reply) {
      auto ok = reply->find("result");
      if (ok != reply->end() && ok->is_boolean() && ok->get<bool>() &&
          reply->contains("shortLink")) {
        result = TrimBlanksAndControls(JsonText(*reply, "shortLink"));
      }
    }
  } catch (const std::exception&) {
    result.clear();
  }
  return result.empty() ? url : result;
}

}  // namespace ravonde
