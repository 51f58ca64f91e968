#pragma once

#include <nlohmann/json.hpp>

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "base/currency.h"

namespace ravonde {

// JSON values keep their members in the order they were written or read.
using Json = nlohmann::ordered_json;

// Reads the first complete JSON value of the text, after an optional UTF-8 byte-order mark, and
// ignores every byte after it (zero bytes, padding, junk). Text members stay UTF-8. No value
// when the text does not start with a complete JSON value, or when it nests arrays and objects
// deeper than kMaxJsonDepth (copying and writing such a value would exhaust the stack).
inline constexpr int kMaxJsonDepth = 512;
std::optional<Json> ReadJson(std::string_view text);

// Writes a value the way the service channel expects: text members are ANSI text and are written
// as UTF-8 bytes; \b \t \n \f \r, a backslash before the quote, the slash and the backslash,
// \u00XX for other control characters; numbers with a point.
std::string WriteJson(const Json& value);

// An amount from a JSON number or from a decimal text member; no value for anything else.
// 19.9 gives exactly 199000 ten-thousandths.
std::optional<Currency> JsonCurrency(const Json& value);

// Members of a read reply, which may be missing or of another type than expected.
// The text member `name` of an object converted to ANSI text; empty when it is no text.
std::string JsonText(const Json& object, std::string_view name);
// The member `name` as a 64-bit integer, written as a JSON integer or as decimal text (ids are
// sent either way); no value for anything else.
std::optional<int64_t> JsonInt64(const Json& object, std::string_view name);
// Member and site ids are 32-bit; the platform sends them as wider numbers. 0 for no value.
inline int32_t Low32(std::optional<int64_t> value) {
  return static_cast<int32_t>(static_cast<uint32_t>(value.value_or(0)));
}

}  // namespace ravonde
