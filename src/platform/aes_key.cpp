/*
 * Turns a key-size code into bytes; unknown codes give 16.
 */
#include "platform/aes_ecb.h"

namespace ravonde {

size_t AesKeyLength(int keySize) {
  return keySize == 1 ? 24 : keySize == 2 ? 32 : 16;
}

}  // namespace ravonde
