#include "base/codepage.h"

#include <iconv.h>

#include <cerrno>
#include <map>
#include <stdexcept>
#include <utility>

#include "base/build_settings.h"

namespace ravonde {
namespace {

bool IsAscii(std::string_view text) {
  for (unsigned char c : text) {
    if (c >= 0x80) return false;
  }
  return true;
}

// One converter per direction, code page and thread: an iconv_t keeps state between calls.
struct Converters {
  std::map<std::pair<std::string, std::string>, iconv_t> open;
  ~Converters() {
    for (auto& entry : open) iconv_close(entry.second);
  }
};

iconv_t Converter(const std::string& to, const std::string& from) {
  thread_local Converters converters;
  auto key = std::make_pair(to, from);
  auto it = converters.open.find(key);
  if (it != converters.open.end()) return it->second;
  iconv_t cd = iconv_open(to.c_str(), from.c_str());
  if (cd == reinterpret_cast<iconv_t>(-1)) {
    throw std::runtime_error("unknown code page: " + from + " -> " + to);
  }
  converters.open.emplace(key, cd);
  return cd;
}

// Length of the valid UTF-8 sequence at text[i], or 0 when the byte starts none.
size_t Utf8SequenceLength(std::string_view text, size_t i) {
  auto byte = [&](size_t k) { return static_cast<unsigned char>(text[k]); };
  unsigned char c = byte(i);
  if (c < 0x80) return 1;
  size_t length;
  unsigned min;
  unsigned code;
  if (c >= 0xC2 && c <= 0xDF) {
    length = 2, min = 0x80, code = c & 0x1F;
  } else if (c >= 0xE0 && c <= 0xEF) {
    length = 3, min = 0x800, code = c & 0x0F;
  } else if (c >= 0xF0 && c <= 0xF4) {
    length = 4, min = 0x10000, code = c & 0x07;
  } else {
    return 0;
  }
  if (i + length > text.size()) return 0;
  for (size_t k = 1; k < length; ++k) {
    if ((byte(i + k) & 0xC0) != 0x80) return 0;
    code = (code << 6) | (byte(i + k) & 0x3F);
  }
  if (code < min || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF)) return 0;
  return length;
}

// Converts with iconv; at a byte sequence it cannot convert, writes "?" and skips `skip(pos)`
// input bytes.
template <typename Skip>
std::string Convert(std::string_view input, iconv_t cd, Skip skip) {
  std::string out;
  out.reserve(input.size() * 3 / 2 + 8);
  iconv(cd, nullptr, nullptr, nullptr, nullptr);
  char* in = const_cast<char*>(input.data());
  size_t inLeft = input.size();
  char buffer[4096];
  while (inLeft > 0) {
    char* outPtr = buffer;
    size_t outLeft = sizeof buffer;
    size_t result = iconv(cd, &in, &inLeft, &outPtr, &outLeft);
    out.append(buffer, static_cast<size_t>(outPtr - buffer));
    if (result != static_cast<size_t>(-1)) continue;
    if (errno == E2BIG) continue;
    // EILSEQ: not convertible here; EINVAL: an incomplete sequence at the end.
    out += '?';
    size_t consumed = input.size() - inLeft;
    size_t n = errno == EINVAL ? inLeft : skip(consumed);
    in += n;
    inLeft -= n;
    iconv(cd, nullptr, nullptr, nullptr, nullptr);
  }
  return out;
}

}  // namespace

const std::string& AnsiCodePage() {
  // Like the system's code page on Windows, it belongs to the process: fixed at the first use,
  // the same for every thread and every context after that.
  static const std::string codePage = LoadProcessSettings().ansiCodePage;
  return codePage;
}

std::string AnsiToUtf8Text(std::string_view ansi) {
  return AnsiToUtf8Text(ansi, AnsiCodePage());
}

std::string Utf8ToAnsiText(std::string_view utf8) {
  return Utf8ToAnsiText(utf8, AnsiCodePage());
}

std::string AnsiToUtf8Text(std::string_view ansi, const std::string& codePage) {
  if (IsAscii(ansi)) return std::string(ansi);
  return Convert(ansi, Converter("UTF-8", codePage), [](size_t) { return size_t{1}; });
}

std::string Utf8ToAnsiText(std::string_view utf8, const std::string& codePage) {
  if (IsAscii(utf8)) return std::string(utf8);
  // Replace invalid UTF-8 first, so that iconv only meets characters it may lack.
  std::string clean;
  clean.reserve(utf8.size());
  for (size_t i = 0; i < utf8.size();) {
    size_t length = Utf8SequenceLength(utf8, i);
    if (length == 0) {
      clean += '?';
      ++i;
    } else {
      clean.append(utf8, i, length);
      i += length;
    }
  }
  return Convert(clean, Converter(codePage, "UTF-8"), [&clean](size_t pos) {
    size_t length = Utf8SequenceLength(clean, pos);
    return length == 0 ? size_t{1} : length;
  });
}

}  // namespace ravonde
