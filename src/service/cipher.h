#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace ravonde {

// The cipher of the service channel: AES in ECB mode with PKCS #7 padding, written in Base64.
// Key size 0 means a 16-byte key (AES-128), 1 means 24 bytes, 2 means 32 bytes; the key text is
// copied into a zero-filled buffer of that size, cut when longer.

// Pads, enciphers and writes Base64 with CR LF after every 76 characters.
std::string EncryptText(std::string_view plain, std::string_view key, int keySize = 0);

inline constexpr const char* kInvalidBufferSize = "Invalid buffer size for decryption";

// Decodes the Base64 leniently and deciphers; the padding is not removed. Empty when the text
// holds no bytes; no value (kInvalidBufferSize) when the byte count is not a multiple of 16.
std::optional<std::string> DecryptText(std::string_view cipher, std::string_view key,
                                       int keySize = 0);

// RFC 4648 Base64 with "=" padding and CR LF after every 76 output characters, also after the
// last line when it is exactly 76 characters long.
std::string Base64Encode(std::string_view bytes);
// Skips every character outside the alphabet (line breaks, blanks, "=") and decodes the rest.
std::string Base64Decode(std::string_view text);

// The same work on a stream that comes in pieces of any size, in memory bounded by the piece:
// the pieces' outputs joined are the output of the functions above on the pieces joined.

class Base64Encoder {
 public:
  void Append(std::string_view bytes, std::string& out);
  void Finish(std::string& out);

 private:
  void Put(const char (&group)[4], std::string& out);
  unsigned char carry_[2] = {};
  size_t carried_ = 0;
  size_t lineFill_ = 0;
};

class Base64Decoder {
 public:
  void Append(std::string_view text, std::string& out);

 private:
  uint32_t bits_ = 0;
  int bitCount_ = 0;
};

struct CipherContext;

// EncryptText in pieces. A context that cannot be made fails every call.
class StreamEncryptor {
 public:
  explicit StreamEncryptor(std::string_view key, int keySize = 0);
  ~StreamEncryptor();
  StreamEncryptor(const StreamEncryptor&) = delete;
  StreamEncryptor& operator=(const StreamEncryptor&) = delete;
  bool Append(std::string_view plain, std::string& out);
  // Pads and writes the rest.
  bool Finish(std::string& out);

 private:
  bool Encipher(const unsigned char* blocks, size_t length, std::string& out);
  std::unique_ptr<CipherContext> context_;
  Base64Encoder base64_;
  std::array<unsigned char, 16> pending_{};
  size_t pendingSize_ = 0;
};

// DecryptText in pieces: each piece's whole blocks are deciphered as they come.
class StreamDecryptor {
 public:
  explicit StreamDecryptor(std::string_view key, int keySize = 0);
  ~StreamDecryptor();
  StreamDecryptor(const StreamDecryptor&) = delete;
  StreamDecryptor& operator=(const StreamDecryptor&) = delete;
  bool Append(std::string_view text, std::string& out);
  // False (kInvalidBufferSize) when the byte count is not a multiple of 16.
  bool Finish();

 private:
  std::unique_ptr<CipherContext> context_;
  Base64Decoder base64_;
  std::string decoded_;
};

}  // namespace ravonde
