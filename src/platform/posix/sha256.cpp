/*
 * Computes a SHA-256 digest piece by piece through OpenSSL's EVP interface. A failed setup or
 * Update clears the state's ok, after which Update and Final return false.
 */
#include <openssl/evp.h>

#include "platform/sha256.h"

namespace ravonde {

struct Sha256::State {
  EVP_MD_CTX* context = EVP_MD_CTX_new();
  bool ok = context != nullptr && EVP_DigestInit_ex(context, EVP_sha256(), nullptr) == 1;
  ~State() { EVP_MD_CTX_free(context); }
};

Sha256::Sha256() : state_(std::make_unique<State>()) {}
Sha256::~Sha256() = default;

bool Sha256::Update(const void* bytes, size_t length) {
  // The short circuit keeps a failed context from being used again.
  return state_->ok = state_->ok && EVP_DigestUpdate(state_->context, bytes, length) == 1;
}

bool Sha256::Final(std::array<unsigned char, 32>& digest) {
  unsigned int length = 0;
  return state_->ok && EVP_DigestFinal_ex(state_->context, digest.data(), &length) == 1 &&
         length == digest.size();
}

}  // namespace ravonde
