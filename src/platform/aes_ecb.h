#pragma once

#include <cstddef>
#include <memory>
#include <string>
#include <string_view>

namespace ravonde {

// AES-ECB without padding of its own over whole blocks: the system's cipher where it has one
// (Windows), OpenSSL's elsewhere. The key is zero-filled to the key size (0: 16 bytes, 1: 24,
// 2: 32; other sizes as 0); `ok` is false when the cipher could not be set up or failed.
struct CipherContext {
  CipherContext(std::string_view key, int keySize, bool encrypt);
  ~CipherContext();
  CipherContext(const CipherContext&) = delete;
  CipherContext& operator=(const CipherContext&) = delete;

  // Appends the transformed whole blocks to `out`.
  bool Update(const unsigned char* blocks, size_t length, std::string& out);
  // False when the cipher failed on the way or holds an unfinished block.
  bool Final();

  bool ok = false;

 private:
  struct State;
  std::unique_ptr<State> state_;
};

// Overwrites secrets in a way the compiler does not drop.
void WipeBytes(void* bytes, size_t length);

// The key zero-filled to the length of its size, as CipherContext takes it.
size_t AesKeyLength(int keySize);

}  // namespace ravonde
