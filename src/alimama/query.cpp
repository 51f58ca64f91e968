/*
 * Looks up one parameter in a URL query string and encodes bytes for a form body. UrlDecode undoes
 * FormEncode for every byte but zero, whose "%00" is dropped.
 */
#include "alimama/query.h"

#include "base/ascii.h"

namespace ravonde {
namespace {

bool IsAsciiAlphanumeric(char c) {
  return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

std::string UrlDecode(std::string_view value) {
  std::string out;
  out.reserve(value.size());
  for (size_t i = 0; i < value.size();) {
    char c = value[i];
    if (c == '+') {
      out += ' ';
      ++i;
    } else if (c == '%') {
      // The escape takes its three characters (fewer at the end of the value) whether or not
      // it makes a byte.
      int high = i + 1 < value.size() ? HexDigit(value[i + 1]) : -1;
      int low = i + 2 < value.size() ? HexDigit(value[i + 2]) : -1;
      // "%41" gives 4 * 16 + 1 = 65, "A"; 0 stands for a bad escape as well as for "%00", and
      // neither is written.
      int byte = high >= 0 && low >= 0 ? high * 16 + low : 0;
      if (byte != 0) out += static_cast<char>(byte);
      i += 3;
    } else {
      out += c;
      ++i;
    }
  }
  return out;
}

}  // namespace

std::string GetQueryParam(std::string_view query, std::string_view name) {
  if (!query.empty() && query.front() == '?') query.remove_prefix(1);
  size_t start = 0;
  // start may equal the size, which examines a last empty pair; the next step moves it past the
  // size and ends the loop.
  while (start <= query.size()) {
    size_t end = query.find('&', start);
    if (end == std::string_view::npos) end = query.size();
    std::string_view pair = query.substr(start, end - start);
    size_t eq = pair.find('=');
    // Without "=", eq is npos and the whole pair is the key. Keys are compared undecoded.
    std::string_view key = pair.substr(0, eq);
    if (SameIgnoringAsciiCase(key, name)) {
      return eq == std::string_view::npos ? std::string() : UrlDecode(pair.substr(eq + 1));
    }
    start = end + 1;
  }
  return {};
}

std::string FormEncode(std::string_view bytes) {
  static const char kHex[] = "0123456789ABCDEF";
  std::string out;
  out.reserve(bytes.size() * 3);
  for (char c : bytes) {
    if (IsAsciiAlphanumeric(c)) {
      out += c;
    } else if (c == ' ') {
      out += '+';
    } else {
      // Without the unsigned cast, a byte above 0x7F could be negative and index outside kHex.
      auto b = static_cast<unsigned char>(c);
      out += '%';
      out += kHex[b >> 4];
      out += kHex[b & 0x0F];
    }
  }
  return out;
}

}  // namespace ravonde
