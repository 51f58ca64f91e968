#include <windows.h>
// windows.h first: bcrypt.h needs its types.
#include <bcrypt.h>

#include <algorithm>

#include "platform/sha256.h"

namespace ravonde {

struct Sha256::State {
  BCRYPT_ALG_HANDLE algorithm = nullptr;
  BCRYPT_HASH_HANDLE hash = nullptr;
  bool ok = false;
  ~State() {
    if (hash != nullptr) BCryptDestroyHash(hash);
    if (algorithm != nullptr) BCryptCloseAlgorithmProvider(algorithm, 0);
  }
};

Sha256::Sha256() : state_(std::make_unique<State>()) {
  state_->ok =
      BCRYPT_SUCCESS(
          BCryptOpenAlgorithmProvider(&state_->algorithm, BCRYPT_SHA256_ALGORITHM, nullptr, 0)) &&
      BCRYPT_SUCCESS(BCryptCreateHash(state_->algorithm, &state_->hash, nullptr, 0, nullptr, 0, 0));
}

Sha256::~Sha256() = default;

bool Sha256::Update(const void* bytes, size_t length) {
  auto in = static_cast<PUCHAR>(const_cast<void*>(bytes));
  // CNG counts in ULONG.
  constexpr size_t kMost = size_t{1} << 30;
  for (size_t done = 0; state_->ok && done < length;) {
    const size_t piece = std::min(kMost, length - done);
    state_->ok =
        BCRYPT_SUCCESS(BCryptHashData(state_->hash, in + done, static_cast<ULONG>(piece), 0));
    done += piece;
  }
  return state_->ok;
}

bool Sha256::Final(std::array<unsigned char, 32>& digest) {
  return state_->ok && BCRYPT_SUCCESS(BCryptFinishHash(state_->hash, digest.data(),
                                                       static_cast<ULONG>(digest.size()), 0));
}

}  // namespace ravonde
