#pragma once

#include <string>
#include <string_view>

namespace ravonde::sim {

// Percent-encodes every byte but letters, digits and "-_.~", for a query value or a form field.
std::string UrlEscape(std::string_view text);
// Escapes "&", '"', "<" and ">", for HTML text and attribute values.
std::string HtmlEscape(std::string_view text);

}  // namespace ravonde::sim
