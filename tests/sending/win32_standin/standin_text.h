#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace ravonde::testing {

// UTF-16 of UTF-8 text, for the wide calls of the system.
std::wstring Wide(const std::string& utf8);
// Lower-case hexadecimal SHA-1, by the system's cryptography: how the stand-ins record pictures.
std::string Sha1Hex(const std::vector<uint8_t>& bytes);

}  // namespace ravonde::testing
