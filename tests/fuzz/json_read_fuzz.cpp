// Arbitrary bytes as a deciphered reply: reading must not crash, and whatever is read must be
// writable again and read back as JSON.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "base/json.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string_view text(reinterpret_cast<const char*>(data), size);
  auto value = ravonde::ReadJson(text);
  if (!value) return 0;
  std::string written = ravonde::WriteJson(*value);
  if (!ravonde::ReadJson(written)) std::abort();
  ravonde::JsonCurrency(*value);
  ravonde::JsonText(*value, "message");
  ravonde::JsonInt64(*value, "id");
  return 0;
}
