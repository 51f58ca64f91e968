/*
 * Runs AES in ECB mode through OpenSSL's EVP interface, on whole 16-byte blocks without padding.
 * The constructor sets the key and records success in ok, Update appends its output to the
 * caller's string, and Final confirms that nothing is left over.
 */
#include <openssl/crypto.h>
#include <openssl/evp.h>

#include <algorithm>
#include <array>
#include <climits>

#include "platform/aes_ecb.h"

namespace ravonde {

struct CipherContext::State {
  EVP_CIPHER_CTX* evp = EVP_CIPHER_CTX_new();
  ~State() { EVP_CIPHER_CTX_free(evp); }
};

CipherContext::CipherContext(std::string_view key, int keySize, bool encrypt)
    : state_(std::make_unique<State>()) {
  std::array<unsigned char, 32> bytes{};
  const size_t length = AesKeyLength(keySize);
  // A shorter key is filled up with zero bytes, a longer one cut off at length.
  std::copy_n(key.begin(), std::min(key.size(), length), bytes.begin());
  const EVP_CIPHER* cipher = length == 24   ? EVP_aes_192_ecb()
                             : length == 32 ? EVP_aes_256_ecb()
                                            : EVP_aes_128_ecb();
  ok = state_->evp != nullptr &&
       EVP_CipherInit_ex(state_->evp, cipher, nullptr, bytes.data(), nullptr, encrypt ? 1 : 0) ==
           1 &&
       EVP_CIPHER_CTX_set_padding(state_->evp, 0) == 1;
  WipeBytes(bytes.data(), bytes.size());
}

CipherContext::~CipherContext() = default;

bool CipherContext::Update(const unsigned char* blocks, size_t length, std::string& out) {
  if (!ok) return false;
  // EVP counts in int.
  constexpr size_t kMost = size_t{1} << 30;
  for (size_t done = 0; done < length;) {
    const size_t piece = std::min(kMost, length - done);
    const size_t old = out.size();
    out.resize(old + piece);
    int written = 0;
    // EVP writes whole blocks only: 20 bytes in give 16 out, which counts as failure. ok then
    // stays false, and out keeps its grown size.
    if (EVP_CipherUpdate(state_->evp, reinterpret_cast<unsigned char*>(out.data() + old), &written,
                         blocks + done, static_cast<int>(piece)) != 1 ||
        static_cast<size_t>(written) != piece) {
      return ok = false;
    }
    done += piece;
  }
  return true;
}

bool CipherContext::Final() {
  int tail = 0;
  unsigned char unused[16];
  return ok && EVP_CipherFinal_ex(state_->evp, unused, &tail) == 1 && tail == 0;
}

// Unlike a plain memset, OPENSSL_cleanse is not optimised away when the buffer is about to go out
// of use.
void WipeBytes(void* bytes, size_t length) {
  OPENSSL_cleanse(bytes, length);
}

}  // namespace ravonde
