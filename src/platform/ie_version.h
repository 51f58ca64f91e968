#pragma once

#include <cstdint>
#include <string_view>

namespace ravonde {

// The major version in an Internet Explorer version text such as "9.11.19041.0": the decimal
// number before the first "."; 0 when the text has no "." or that part is no number.
uint32_t ParseIEMajorVersion(std::string_view version);

// The major version of the installed Internet Explorer, 0 when unknown. The login windows use
// the Internet Explorer control only from version 9 on.
uint32_t GetIEMajorVersion();

}  // namespace ravonde
