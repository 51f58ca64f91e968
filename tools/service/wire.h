#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

#include "base/json.h"

namespace ravonde::service {

// The largest command body the service reads; longer ones get a refusal.
inline constexpr size_t kMaxCommandBody = 64 * 1024;

// A command body read: the request object, or the reason for refusing it.
struct DecodedRequest {
  std::optional<Json> request;
  std::string refusal;  // UTF-8
};

// Base64 text (line breaks and blanks allowed) of the AES-enciphered JSON object.
DecodedRequest DecodeCommandBody(std::string_view body, std::string_view key);

// The reply object as UTF-8 JSON, enciphered and written in Base64.
std::string EncodeReply(const Json& reply, std::string_view key);

// {"result":false,"message":message}
Json RefusalReply(const std::string& message);

// Reply texts are UTF-8; invalid sequences are replaced rather than refused.
std::string DumpUtf8(const Json& value);

}  // namespace ravonde::service
