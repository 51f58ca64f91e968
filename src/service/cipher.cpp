#include "service/cipher.h"

#include <openssl/crypto.h>
#include <openssl/evp.h>

#include <algorithm>
#include <array>
#include <climits>
#include <cstdint>
#include <memory>

namespace ravonde {
namespace {

constexpr size_t kBlockSize = 16;
constexpr size_t kLineLength = 76;
constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

// The value of each Base64 character, -1 for everything the decoder skips.
constexpr std::array<int8_t, 256> MakeDecodeTable() {
  std::array<int8_t, 256> table{};
  table.fill(-1);
  for (int i = 0; i < 64; ++i)
    table[static_cast<unsigned char>(kAlphabet[i])] = static_cast<int8_t>(i);
  return table;
}
constexpr std::array<int8_t, 256> kDecodeTable = MakeDecodeTable();

// The zero-filled key buffer of the key size; unknown sizes fall back to AES-128 like size 0.
struct KeyBuffer {
  std::array<unsigned char, 32> bytes{};
  const EVP_CIPHER* cipher = nullptr;

  KeyBuffer(std::string_view key, int keySize) {
    size_t length = 16;
    cipher = EVP_aes_128_ecb();
    if (keySize == 1) {
      length = 24;
      cipher = EVP_aes_192_ecb();
    } else if (keySize == 2) {
      length = 32;
      cipher = EVP_aes_256_ecb();
    }
    std::copy_n(key.begin(), std::min(key.size(), length), bytes.begin());
  }
  ~KeyBuffer() { OPENSSL_cleanse(bytes.data(), bytes.size()); }
  KeyBuffer(const KeyBuffer&) = delete;
  KeyBuffer& operator=(const KeyBuffer&) = delete;
};

struct ContextDeleter {
  void operator()(EVP_CIPHER_CTX* context) const { EVP_CIPHER_CTX_free(context); }
};

// Runs AES-ECB over whole blocks, in place. The length is a multiple of the block size.
bool Transform(std::string& data, std::string_view key, int keySize, bool encrypt) {
  KeyBuffer keyBuffer(key, keySize);
  std::unique_ptr<EVP_CIPHER_CTX, ContextDeleter> context(EVP_CIPHER_CTX_new());
  if (!context ||
      EVP_CipherInit_ex(context.get(), keyBuffer.cipher, nullptr, keyBuffer.bytes.data(), nullptr,
                        encrypt ? 1 : 0) != 1 ||
      EVP_CIPHER_CTX_set_padding(context.get(), 0) != 1) {
    return false;
  }
  // EVP counts in int; larger buffers go through in block-aligned pieces.
  constexpr size_t kMaxPiece = (INT_MAX / kBlockSize) * kBlockSize;
  auto* bytes = reinterpret_cast<unsigned char*>(data.data());
  for (size_t done = 0; done < data.size();) {
    int piece = static_cast<int>(std::min(kMaxPiece, data.size() - done));
    int written = 0;
    if (EVP_CipherUpdate(context.get(), bytes + done, &written, bytes + done, piece) != 1 ||
        written != piece) {
      return false;
    }
    done += static_cast<size_t>(piece);
  }
  int tail = 0;
  unsigned char unused[kBlockSize];
  return EVP_CipherFinal_ex(context.get(), unused, &tail) == 1 && tail == 0;
}

}  // namespace

std::string EncryptText(std::string_view plain, std::string_view key, int keySize) {
  size_t padding = kBlockSize - plain.size() % kBlockSize;
  std::string data;
  data.reserve(plain.size() + padding);
  data.append(plain);
  data.append(padding, static_cast<char>(padding));
  if (!Transform(data, key, keySize, true)) return {};
  return Base64Encode(data);
}

std::optional<std::string> DecryptText(std::string_view cipher, std::string_view key, int keySize) {
  std::string data = Base64Decode(cipher);
  if (data.empty()) return data;
  if (data.size() % kBlockSize != 0) return std::nullopt;
  if (!Transform(data, key, keySize, false)) return std::nullopt;
  return data;
}

std::string Base64Encode(std::string_view bytes) {
  size_t characters = (bytes.size() + 2) / 3 * 4;
  std::string out;
  out.reserve(characters + characters / kLineLength * 2);
  auto in = reinterpret_cast<const unsigned char*>(bytes.data());
  size_t lineFill = 0;
  auto put = [&](char c) {
    out.push_back(c);
    if (++lineFill == kLineLength) {
      out.append("\r\n");
      lineFill = 0;
    }
  };
  size_t i = 0;
  for (; i + 3 <= bytes.size(); i += 3) {
    uint32_t group = (uint32_t{in[i]} << 16) | (uint32_t{in[i + 1]} << 8) | in[i + 2];
    put(kAlphabet[group >> 18]);
    put(kAlphabet[(group >> 12) & 63]);
    put(kAlphabet[(group >> 6) & 63]);
    put(kAlphabet[group & 63]);
  }
  size_t rest = bytes.size() - i;
  if (rest > 0) {
    uint32_t group = uint32_t{in[i]} << 16;
    if (rest == 2) group |= uint32_t{in[i + 1]} << 8;
    put(kAlphabet[group >> 18]);
    put(kAlphabet[(group >> 12) & 63]);
    put(rest == 2 ? kAlphabet[(group >> 6) & 63] : '=');
    put('=');
  }
  return out;
}

std::string Base64Decode(std::string_view text) {
  std::string out;
  out.reserve(text.size() / 4 * 3 + 3);
  uint32_t bits = 0;
  int bitCount = 0;
  for (unsigned char c : text) {
    int value = kDecodeTable[c];
    if (value < 0) continue;
    bits = (bits << 6) | static_cast<uint32_t>(value);
    bitCount += 6;
    if (bitCount >= 8) {
      bitCount -= 8;
      out.push_back(static_cast<char>((bits >> bitCount) & 0xFF));
    }
  }
  return out;
}

}  // namespace ravonde
