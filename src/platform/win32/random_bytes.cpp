/*
 * Fills a buffer from the system's preferred random generator; throws if that fails or the size
 * does not fit a ULONG.
 */
#include "platform/random_bytes.h"

#include <windows.h>

#include <bcrypt.h>

#include <stdexcept>

namespace ravonde {

void FillRandomBytes(unsigned char* data, size_t size) {
  if (size > ULONG_MAX || !BCRYPT_SUCCESS(BCryptGenRandom(nullptr, data, static_cast<ULONG>(size),
                                                          BCRYPT_USE_SYSTEM_PREFERRED_RNG))) {
    throw std::runtime_error("no random bytes");
  }
}

}  // namespace ravonde
