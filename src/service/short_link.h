#pragma once

#include <string>
#include <vector>

namespace ravonde {

struct BuildSettings;
struct Context;

// Asks the service for a short link to url under the chosen short-link domain (the user's
// setting as it is, "随机选择" included). Texts are ANSI text; empty where the caller has none.
// Returns the short link without surrounding blanks and control characters, or url itself when
// none was obtained.
std::string RequestShortLink(const Context& context, const std::string& url,
                             const std::string& domain, const std::string& title,
                             const std::string& taoToken, const std::string& image);

// The short-link domains a user can choose, in the order the settings page offers them:
// "随机选择" (the service picks one), the maker's own domain and the two public services. ANSI
// text, as the settings store the choice and the service receives it.
std::vector<std::string> ShortLinkChoices(const BuildSettings& settings);

}  // namespace ravonde
