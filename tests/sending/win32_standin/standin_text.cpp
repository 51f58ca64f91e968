/*
 * Converts text through the Win32 code page calls and hashes bytes through CNG. Both functions
 * keep no state between calls.
 */
#include "standin_text.h"

#include <windows.h>
// After windows.h, which it needs.
#include <bcrypt.h>

#include <cstdio>

namespace ravonde::testing {

std::wstring Wide(const std::string& utf8) {
  if (utf8.empty()) return {};
  // The explicit size means no terminator is counted, and zero bytes inside the text survive.
  int length =
      MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), nullptr, 0);
  std::wstring wide(static_cast<size_t>(length), L'\0');
  MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), wide.data(), length);
  return wide;
}

std::string Sha1Hex(const std::vector<uint8_t>& bytes) {
  BCRYPT_ALG_HANDLE algorithm = nullptr;
  BCRYPT_HASH_HANDLE hash = nullptr;
  UCHAR digest[20] = {};
  std::string hex;
  // A failure at any stage gives an empty string instead of 40 digits.
  if (BCryptOpenAlgorithmProvider(&algorithm, BCRYPT_SHA1_ALGORITHM, nullptr, 0) != 0) return hex;
  if (BCryptCreateHash(algorithm, &hash, nullptr, 0, nullptr, 0, 0) == 0) {
    BCryptHashData(hash, const_cast<UCHAR*>(bytes.data()), static_cast<ULONG>(bytes.size()), 0);
    if (BCryptFinishHash(hash, digest, sizeof digest, 0) == 0) {
      for (UCHAR b : digest) {
        char pair[3];
        std::snprintf(pair, sizeof pair, "%02x", b);
        hex += pair;
      }
    }
    // The hash object goes before the provider it was created from.
    BCryptDestroyHash(hash);
  }
  BCryptCloseAlgorithmProvider(algorithm, 0);
  return hex;
}

}  // namespace ravonde::testing
