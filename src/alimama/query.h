#pragma once

#include <string>
#include <string_view>

namespace ravonde {

// The URL-decoded value of the first parameter called name (letter case aside) in a query
// string, with or without its leading "?"; empty when there is none. "+" decodes to a space,
// "%XX" to its byte; an escape that is no hexadecimal number, or is %00, decodes to nothing.
std::string GetQueryParam(std::string_view query, std::string_view name);

// Bytes as a form value: ASCII letters and digits stay, a space becomes "+", every other byte
// "%XX" in upper-case hexadecimal.
std::string FormEncode(std::string_view bytes);

}  // namespace ravonde
