// Arbitrary text as a reply body: decoding and deciphering must not crash, a decipherable reply
// holds whole blocks, and what we write in Base64 decodes back to the same bytes.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "service/cipher.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string_view text(reinterpret_cast<const char*>(data), size);
  std::string bytes = ravonde::Base64Decode(text);
  auto plain = ravonde::DecryptText(text, "fuzz-key", static_cast<int>(size % 3));
  if (plain.has_value() != (bytes.size() % 16 == 0)) std::abort();
  if (plain && plain->size() != bytes.size()) std::abort();
  if (ravonde::Base64Decode(ravonde::Base64Encode(text)) != text) std::abort();
  auto back = ravonde::DecryptText(ravonde::EncryptText(text, "fuzz-key"), "fuzz-key");
  if (!back || back->size() % 16 != 0 || back->compare(0, size, text) != 0) std::abort();
  return 0;
}
