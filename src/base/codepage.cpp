#include "base/codepage.h"

#include <iconv.h>
#ifdef _WIN32
#include <localcharset.h>
#endif

#include <atomic>
#include <bit>
#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <map>
#include <memory>
#include <mutex>
#include <new>
#include <stdexcept>
#include <utility>

#include "base/build_defaults.h"
#include "base/object_pool.h"

namespace ravonde {
namespace {

// The ANSI bytes of each character of the Basic Multilingual Plane that iconv has converted so far,
// by code point: the code pages are stateless, so a character converts alone as it does in a
// text. An entry holds the length in its low byte and up to four bytes above it; 0 is unknown.
struct CharTable {
  static constexpr uint64_t kNotKept = 0xFF;  // converted by iconv each time
  std::unique_ptr<uint64_t[], decltype(&std::free)> entries{
      static_cast<uint64_t*>(std::calloc(0x10000, sizeof(uint64_t))), &std::free};
};

// The converters of one conversion at a time: an iconv_t keeps state between calls.
struct Converters {
  std::map<std::pair<std::string, std::string>, iconv_t> open;
  std::map<std::string, CharTable> tables;
  Converters() = default;
  Converters(const Converters&) = delete;
  Converters& operator=(const Converters&) = delete;
  ~Converters() {
    for (auto& entry : open) iconv_close(entry.second);
  }

  uint64_t* CharTableOf(const std::string& codePage) {
    uint64_t* entries = tables[codePage].entries.get();
    if (entries == nullptr) throw std::bad_alloc();
    return entries;
  }

  iconv_t Converter(const std::string& to, const std::string& from) {
    auto key = std::make_pair(to, from);
    auto it = open.find(key);
    if (it != open.end()) return it->second;
    iconv_t cd = iconv_open(to.c_str(), from.c_str());
    if (cd == reinterpret_cast<iconv_t>(-1)) {
      throw std::runtime_error("unknown code page: " + from + " -> " + to);
    }
    open.emplace(key, cd);
    return cd;
  }
};

ObjectPool<Converters>& ConverterPool() {
  static ObjectPool<Converters> pool;
  return pool;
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

// Converts with iconv, appending to `out`; at a byte sequence it cannot convert, writes "?" and
// skips `skip(pos)` input bytes.
template <typename Skip>
void Convert(std::string_view input, iconv_t cd, Skip skip, std::string& out) {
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
}

// The end of the run of ASCII bytes from `i`, eight at a time where it can.
size_t AsciiRunEnd(std::string_view text, size_t i) {
  constexpr uint64_t kHighBits = 0x8080808080808080ull;
  for (; i + 8 <= text.size(); i += 8) {
    uint64_t word;
    std::memcpy(&word, text.data() + i, sizeof word);
    if ((word & kHighBits) != 0) break;
  }
  while (i < text.size() && static_cast<unsigned char>(text[i]) < 0x80) ++i;
  return i;
}

bool IsAsciiByte(char c) {
  return static_cast<unsigned char>(c) < 0x80;
}

bool IsAscii(std::string_view text) {
  return AsciiRunEnd(text, 0) == text.size();
}

}  // namespace

namespace {

std::string BuildCodePage() {
  std::string named = build_defaults::kAnsiCodePage;
#ifdef _WIN32
  // Unless the build names one, the system's own, as every program of the system has it.
  if (named.empty()) named = locale_charset();
#endif
  return named;
}

// Like the system's code page on Windows, it belongs to the process: fixed once, the same for
// every thread and every context after that.
struct ProcessCodePage {
  std::mutex lock;
  std::string name;
  std::atomic<bool> fixed{false};
};

ProcessCodePage& CodePageOfProcess() {
  static ProcessCodePage process;
  return process;
}

// The process's code page, fixed to `wanted` (empty: the build's) unless it is fixed already.
const std::string& FixCodePage(const std::string& wanted) {
  ProcessCodePage& process = CodePageOfProcess();
  std::lock_guard hold(process.lock);
  if (!process.fixed.load(std::memory_order_relaxed)) {
    process.name = wanted.empty() ? BuildCodePage() : wanted;
    process.fixed.store(true, std::memory_order_release);
  }
  return process.name;
}

}  // namespace

void SetAnsiCodePage(const std::string& codePage) {
  const std::string wanted = codePage.empty() ? BuildCodePage() : codePage;
  const std::string& fixed = FixCodePage(wanted);
  if (fixed != wanted) {
    throw std::logic_error("the ANSI code page " + wanted + " is set after text was converted in " +
                           fixed);
  }
}

const std::string& AnsiCodePage() {
  ProcessCodePage& process = CodePageOfProcess();
  if (process.fixed.load(std::memory_order_acquire)) return process.name;
  return FixCodePage({});
}

std::string AnsiToUtf8Text(std::string_view ansi) {
  return AnsiToUtf8Text(ansi, AnsiCodePage());
}

std::string Utf8ToAnsiText(std::string_view utf8) {
  return Utf8ToAnsiText(utf8, AnsiCodePage());
}

// ASCII is the same in every ANSI code page and in UTF-8, so runs of it are copied as they are
// and only the text between them is converted.
std::string AnsiToUtf8Text(std::string_view ansi, const std::string& codePage) {
  if (IsAscii(ansi)) return std::string(ansi);
  auto converters = ConverterPool().Borrow();
  iconv_t cd = converters->Converter("UTF-8", codePage);
  std::string out;
  out.reserve(ansi.size() * 3 / 2 + 8);
  size_t i = 0;
  while (i < ansi.size()) {
    const size_t run = AsciiRunEnd(ansi, i);
    out.append(ansi.substr(i, run - i));
    if (run == ansi.size()) break;
    // A trail byte of a double-byte character may be ASCII, but never two in a row: the text
    // between the run and the next two ASCII bytes ends where a character ends.
    size_t end = run + 1;
    while (end < ansi.size() &&
           !(IsAsciiByte(ansi[end]) && end + 1 < ansi.size() && IsAsciiByte(ansi[end + 1]))) {
      ++end;
    }
    if (end < ansi.size()) ++end;
    Convert(
        ansi.substr(run, end - run), cd, [](size_t) { return size_t{1}; }, out);
    i = end;
  }
  return out;
}

std::string Utf8ToAnsiText(std::string_view utf8, const std::string& codePage) {
  if (IsAscii(utf8)) return std::string(utf8);
  auto converters = ConverterPool().Borrow();
  iconv_t cd = converters->Converter(codePage, "UTF-8");
  uint64_t* table = converters->CharTableOf(codePage);
  const auto* in = reinterpret_cast<const unsigned char*>(utf8.data());
  const size_t size = utf8.size();
  // Written through a pointer. A kept character takes at most 4 bytes for its 2 or 3, and "?"
  // one for one, so twice the input's rest and a little more is always there; only what iconv
  // writes makes room for itself.
  std::string out(size * 2 + 8, '\0');
  size_t used = 0;
  auto write = [&](const void* bytes, size_t count) {
    std::memcpy(out.data() + used, bytes, count);
    used += count;
  };
  std::string converted;
  // One valid sequence through iconv; a character the code page lacks becomes "?".
  auto convert = [&](std::string_view sequence) -> const std::string& {
    converted.clear();
    Convert(
        sequence, cd, [&sequence](size_t) { return sequence.size(); }, converted);
    return converted;
  };
  size_t i = 0;
  while (i < size) {
    const size_t run = AsciiRunEnd(utf8, i);
    write(in + i, run - i);
    i = run;
    // Every byte of a valid multibyte sequence is above ASCII; invalid bytes become "?".
    while (i < size && in[i] >= 0x80) {
      uint32_t code = 0;
      size_t length = 0;
      // Chinese text is three-byte sequences: decoded here without the general checks.
      if (in[i] >= 0xE1 && in[i] <= 0xEC && i + 2 < size && (in[i + 1] & 0xC0) == 0x80 &&
          (in[i + 2] & 0xC0) == 0x80) {
        code = (in[i] & 0x0Fu) << 12 | (in[i + 1] & 0x3Fu) << 6 | (in[i + 2] & 0x3Fu);
        length = 3;
      } else {
        length = Utf8SequenceLength(utf8, i);
        if (length == 0) {
          out[used++] = '?';
          ++i;
          continue;
        }
        if (length == 2) code = (in[i] & 0x1Fu) << 6 | (in[i + 1] & 0x3Fu);
        if (length == 3) {
          code = (in[i] & 0x0Fu) << 12 | (in[i + 1] & 0x3Fu) << 6 | (in[i + 2] & 0x3Fu);
        }
      }
      const std::string_view sequence(utf8.data() + i, length);
      i += length;
      uint64_t entry = length == 4 ? CharTable::kNotKept : table[code];
      const std::string* fresh = nullptr;  // the character's bytes when iconv just made them
      if (entry == 0) {
        const std::string& bytes = convert(sequence);
        fresh = &bytes;
        entry = CharTable::kNotKept;
        if (!bytes.empty() && bytes.size() <= 4) {
          entry = bytes.size();
          for (size_t k = 0; k < bytes.size(); ++k) {
            entry |= uint64_t{static_cast<unsigned char>(bytes[k])} << (8 * (k + 1));
          }
        }
        table[code] = entry;
      }
      if (entry == CharTable::kNotKept) {
        const std::string& bytes = fresh != nullptr ? *fresh : convert(sequence);
        if (used + bytes.size() + 2 * (size - i) + 8 > out.size()) {
          out.resize(used + bytes.size() + 2 * (size - i) + 8);
        }
        write(bytes.data(), bytes.size());
        continue;
      }
      if constexpr (std::endian::native == std::endian::little) {
        const auto bytes = static_cast<uint32_t>(entry >> 8);
        std::memcpy(out.data() + used, &bytes, sizeof bytes);
      } else {
        for (size_t k = 1; k <= 4; ++k) out[used + k - 1] = static_cast<char>(entry >> (8 * k));
      }
      used += entry & 0xFF;
    }
  }
  out.resize(used);
  return out;
}

size_t AnsiCharacterLength(std::string_view text, size_t at) {
  auto byte = [&](size_t i) { return static_cast<unsigned char>(text[i]); };
  auto isLead = [](unsigned char c) { return c >= 0x81 && c <= 0xFE; };
  auto isDigit = [](unsigned char c) { return c >= 0x30 && c <= 0x39; };
  if (!isLead(byte(at)) || at + 1 >= text.size()) return 1;
  const unsigned char second = byte(at + 1);
  if (second >= 0x40 && second <= 0xFE && second != 0x7F) return 2;
  if (isDigit(second) && at + 3 < text.size() && isLead(byte(at + 2)) && isDigit(byte(at + 3))) {
    return 4;
  }
  return 1;
}

}  // namespace ravonde
