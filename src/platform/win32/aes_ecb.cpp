#include <windows.h>
// windows.h first: bcrypt.h needs its types.
#include <bcrypt.h>

#include <algorithm>
#include <array>
#include <climits>

#include "platform/aes_ecb.h"

namespace ravonde {

struct CipherContext::State {
  BCRYPT_ALG_HANDLE algorithm = nullptr;
  BCRYPT_KEY_HANDLE key = nullptr;
  bool encrypt = true;
  ~State() {
    if (key != nullptr) BCryptDestroyKey(key);
    if (algorithm != nullptr) BCryptCloseAlgorithmProvider(algorithm, 0);
  }
};

CipherContext::CipherContext(std::string_view key, int keySize, bool encrypt)
    : state_(std::make_unique<State>()) {
  state_->encrypt = encrypt;
  std::array<unsigned char, 32> bytes{};
  const size_t length = AesKeyLength(keySize);
  std::copy_n(key.begin(), std::min(key.size(), length), bytes.begin());
  auto mode = const_cast<wchar_t*>(BCRYPT_CHAIN_MODE_ECB);
  ok = BCRYPT_SUCCESS(
           BCryptOpenAlgorithmProvider(&state_->algorithm, BCRYPT_AES_ALGORITHM, nullptr, 0)) &&
       BCRYPT_SUCCESS(BCryptSetProperty(state_->algorithm, BCRYPT_CHAINING_MODE,
                                        reinterpret_cast<PUCHAR>(mode),
                                        sizeof(BCRYPT_CHAIN_MODE_ECB), 0)) &&
       BCRYPT_SUCCESS(BCryptGenerateSymmetricKey(state_->algorithm, &state_->key, nullptr, 0,
                                                 bytes.data(), static_cast<ULONG>(length), 0));
  WipeBytes(bytes.data(), bytes.size());
}

CipherContext::~CipherContext() = default;

bool CipherContext::Update(const unsigned char* blocks, size_t length, std::string& out) {
  if (!ok) return false;
  if (length % 16 != 0) return ok = false;
  // CNG counts in ULONG.
  constexpr size_t kMost = size_t{1} << 30;
  for (size_t done = 0; done < length;) {
    const size_t piece = std::min(kMost, length - done);
    const size_t old = out.size();
    out.resize(old + piece);
    auto input = const_cast<PUCHAR>(blocks + done);
    auto output = reinterpret_cast<PUCHAR>(out.data() + old);
    ULONG written = 0;
    NTSTATUS status =
        state_->encrypt ? BCryptEncrypt(state_->key, input, static_cast<ULONG>(piece), nullptr,
                                        nullptr, 0, output, static_cast<ULONG>(piece), &written, 0)
                        : BCryptDecrypt(state_->key, input, static_cast<ULONG>(piece), nullptr,
                                        nullptr, 0, output, static_cast<ULONG>(piece), &written, 0);
    if (!BCRYPT_SUCCESS(status) || written != piece) return ok = false;
    done += piece;
  }
  return true;
}

bool CipherContext::Final() {
  return ok;  // whole blocks only: nothing is held back
}

void WipeBytes(void* bytes, size_t length) {
  SecureZeroMemory(bytes, length);
}

}  // namespace ravonde
