#pragma once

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

}  // namespace ravonde
