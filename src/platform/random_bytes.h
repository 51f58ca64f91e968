#pragma once

#include <cstddef>

namespace ravonde {

// Fills data with size bytes of the system's cryptographic random generator; throws
// std::runtime_error when it has none to give.
void FillRandomBytes(unsigned char* data, size_t size);

}  // namespace ravonde
