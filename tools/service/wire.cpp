/*
 * Turns an enciphered command body into a JSON object, and a JSON reply into enciphered text.
 * Decoding is a chain of checks, with size and alphabet tested before decryption; the first
 * failure ends it with a refusal message.
 */
#include "wire.h"

#include "service/cipher.h"

namespace ravonde::service {
namespace {

bool IsBase64Text(std::string_view body) {
  for (char c : body) {
    bool letter = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9');
    bool other =
        c == '+' || c == '/' || c == '=' || c == '\r' || c == '\n' || c == ' ' || c == '\t';
    if (!letter && !other) return false;
  }
  return true;
}

// The number of padding bytes at the end, 0 when the padding is not PKCS #7 (the key differs).
size_t PaddingLength(const std::string& plain) {
  if (plain.empty()) return 0;
  size_t n = static_cast<unsigned char>(plain.back());
  // The range is one AES block. If 20 bytes of JSON are padded to 32, the last byte is 12 and
  // bytes 20 to 31 must all be 12.
  if (n < 1 || n > 16 || n > plain.size()) return 0;
  for (size_t i = plain.size() - n; i < plain.size(); ++i) {
    if (static_cast<unsigned char>(plain[i]) != n) return 0;
  }
  return n;
}

DecodedRequest Refusal(std::string message) {
  return {std::nullopt, std::move(message)};
}

}  // namespace

DecodedRequest DecodeCommandBody(std::string_view body, std::string_view key) {
  if (body.size() > kMaxCommandBody) return Refusal("请求过大");
  if (!IsBase64Text(body)) return Refusal("请求不是有效的Base64文本");
  std::optional<std::string> plain = DecryptText(body, key, 0);
  if (!plain) return Refusal("请求长度不是16字节的整数倍，无法解密");
  // PaddingLength also gives 0 for empty text, so this case is told apart first.
  if (plain->empty()) return Refusal("请求为空");
  size_t padding = PaddingLength(*plain);
  if (padding == 0) return Refusal("请求无法解密，密钥不符");
  plain->resize(plain->size() - padding);
  std::optional<Json> request = ReadJson(*plain);
  if (!request || !request->is_object()) return Refusal("请求不是JSON对象");
  return {std::move(request), {}};
}

std::string DumpUtf8(const Json& value) {
  // Non-ASCII characters stay unescaped; dump's default handler would throw on invalid UTF-8.
  return value.dump(-1, ' ', false, Json::error_handler_t::replace);
}

std::string EncodeReply(const Json& reply, std::string_view key) {
  return EncryptText(DumpUtf8(reply), key, 0);
}

Json RefusalReply(const std::string& message) {
  return Json{{"result", false}, {"message", message}};
}

}  // namespace ravonde::service
