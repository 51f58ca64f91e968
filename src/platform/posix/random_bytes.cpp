/*
 * Fills a buffer from OpenSSL's random generator, and throws rather than return with it unfilled.
 */
#include "platform/random_bytes.h"

#include <openssl/rand.h>

#include <climits>
#include <stdexcept>

namespace ravonde {

void FillRandomBytes(unsigned char* data, size_t size) {
  if (size > INT_MAX || RAND_bytes(data, static_cast<int>(size)) != 1) {
    throw std::runtime_error("no random bytes");
  }
}

}  // namespace ravonde
