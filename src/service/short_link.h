#pragma once

#include <string>

namespace ravonde {

// Asks the service for a short link to url under the chosen short-link domain (the user's
// setting as it is, "随机选择" included). Texts are ANSI text; empty where the caller has none.
// Returns the short link without surrounding blanks and control characters, or url itself when
// none was obtained.
std::string RequestShortLink(const std::string& url, const std::string& domain,
                             const std::string& title, const std::string& taoToken,
                             const std::string& image);

}  // namespace ravonde
