/*
 * Converts text between code pages one character at a time, with UTF-16 as the middle form.
 * iconv_open turns two names into code page numbers and keeps them in a Converter; iconv then
 * measures a character, decodes it to one or two UTF-16 units, encodes those and only then moves
 * the caller's pointers. Windows does the mapping, except for UTF-16, which is handled by hand,
 * and for GB18030 on a system without it, which goes through tables built at first use. Those
 * tables are shared by the process and do not change once built.
 */
#include "iconv.h"

#include <windows.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "localcharset.h"

namespace {

constexpr UINT kUtf8 = CP_UTF8;
// The system's conversion functions do not take 1200, so CharLength, Decode and Encode each have a
// branch of their own for it.
constexpr UINT kUtf16 = 1200;
constexpr UINT kGb18030 = 54936;

struct Converter {
  UINT from;
  UINT to;
};

// GB18030 where the system has no tables for it (Wine): the two-byte codes are GBK's (936), and
// the four-byte codes number the other characters of the Basic Multilingual Plane in order, then
// the supplementary planes from 0x90308130, as the standard defines them.
class Gb18030 {
 public:
  static const Gb18030& Get() {
    static const Gb18030 tables;
    return tables;
  }
  // The UTF-16 units of the character at in (length bytes); 0 when it is none.
  int Decode(const unsigned char* in, int length, wchar_t* units) const {
    if (length == 1) return (units[0] = in[0]), 1;
    if (length == 2) {
      // A zero entry means that the two bytes are no character.
      wchar_t unit = fromTwo_[in[0] << 8 | in[1]];
      return unit == 0 ? 0 : ((units[0] = unit), 1);
    }
    if (in[2] < 0x81 || in[2] > 0xFE || in[3] < 0x30 || in[3] > 0x39) return 0;
    // The four bytes are the digits of one number: the second and fourth have 10 values, the third
    // 126, so one step of the second is worth 1260. 81 30 81 30 gives 0, and 90 30 81 30 gives 15
    // * 10 * 1260 = 189000, which is kPlanes.
    uint32_t linear =
        ((in[0] - 0x81u) * 10 + (in[1] - 0x30u)) * 1260 + (in[2] - 0x81u) * 10 + (in[3] - 0x30u);
    if (linear < fromFour_.size()) return (units[0] = fromFour_[linear]), 1;
    constexpr uint32_t kPlanes = ((0x90 - 0x81) * 10) * 1260;
    // Numbers between the end of the table and kPlanes are no character, nor are those more than
    // 0xFFFFF past kPlanes, which would lie beyond U+10FFFF.
    if (linear < kPlanes || linear - kPlanes > 0xFFFFF) return 0;
    uint32_t code = linear - kPlanes;
    units[0] = static_cast<wchar_t>(0xD800 + (code >> 10));
    units[1] = static_cast<wchar_t>(0xDC00 + (code & 0x3FF));
    return 2;
  }
  // The bytes of one character given as UTF-16 units; 0 when there is no room.
  int Encode(const wchar_t* units, int count, char* out, int room) const {
    uint32_t linear;
    if (count == 2) {
      // The distance of the pair from U+10000: D83D DE00 gives 0xF600, or 62976. With 189000 added
      // that is 251976, which the divisions below turn into 94 39 FC 36.
      uint32_t code = ((units[0] - 0xD800u) << 10 | (units[1] - 0xDC00u));
      linear = ((0x90 - 0x81) * 10) * 1260 + code;
    } else if (units[0] < 0x80) {
      if (room < 1) return 0;
      out[0] = static_cast<char>(units[0]);
      return 1;
    } else if (uint16_t two = toTwo_[units[0]]; two != 0) {
      if (room < 2) return 0;
      out[0] = static_cast<char>(two >> 8);
      out[1] = static_cast<char>(two & 0xFF);
      return 2;
    } else {
      linear = toFour_[units[0]];
    }
    if (room < 4) return 0;
    // Takes the digits off from the last byte to the first, the reverse of the sum in Decode.
    out[3] = static_cast<char>(0x30 + linear % 10);
    linear /= 10;
    out[2] = static_cast<char>(0x81 + linear % 126);
    linear /= 126;
    out[1] = static_cast<char>(0x30 + linear % 10);
    out[0] = static_cast<char>(0x81 + linear / 10);
    return 4;
  }

 private:
  Gb18030() : fromTwo_(0x10000), toTwo_(0x10000), toFour_(0x10000) {
    // GBK gave these two-byte codes to private-use characters, GB18030 to the characters since
    // encoded: the private-use ones move to four bytes, the euro sign from 0x80 to two.
    static constexpr struct {
      uint16_t two;
      uint16_t code;
    } kMoved[] = {
        {0xA2E3, 0x20AC}, {0xA8BF, 0x01F9}, {0xA989, 0x303E}, {0xA98A, 0x2FF0}, {0xA98B, 0x2FF1},
        {0xA98C, 0x2FF2}, {0xA98D, 0x2FF3}, {0xA98E, 0x2FF4}, {0xA98F, 0x2FF5}, {0xA990, 0x2FF6},
        {0xA991, 0x2FF7}, {0xA992, 0x2FF8}, {0xA993, 0x2FF9}, {0xA994, 0x2FFA}, {0xA995, 0x2FFB},
        {0xFE50, 0x2E81}, {0xFE54, 0x2E84}, {0xFE55, 0x3473}, {0xFE56, 0x3447}, {0xFE57, 0x2E88},
        {0xFE58, 0x2E8B}, {0xFE5A, 0x359E}, {0xFE5B, 0x361A}, {0xFE5C, 0x360E}, {0xFE5D, 0x2E8C},
        {0xFE5E, 0x2E97}, {0xFE5F, 0x396E}, {0xFE60, 0x3918}, {0xFE62, 0x39CF}, {0xFE63, 0x39DF},
        {0xFE64, 0x3A73}, {0xFE65, 0x39D0}, {0xFE68, 0x3B4E}, {0xFE69, 0x3C6E}, {0xFE6A, 0x3CE0},
        {0xFE6B, 0x2EA7}, {0xFE6E, 0x2EAA}, {0xFE6F, 0x4056}, {0xFE70, 0x415F}, {0xFE71, 0x2EAE},
        {0xFE72, 0x4337}, {0xFE73, 0x2EB3}, {0xFE74, 0x2EB6}, {0xFE75, 0x2EB7}, {0xFE77, 0x43B1},
        {0xFE78, 0x43AC}, {0xFE79, 0x2EBB}, {0xFE7A, 0x43DD}, {0xFE7B, 0x44D6}, {0xFE7C, 0x4661},
        {0xFE7D, 0x464C}, {0xFE80, 0x4723}, {0xFE81, 0x4729}, {0xFE82, 0x477C}, {0xFE83, 0x478D},
        {0xFE84, 0x2ECA}, {0xFE85, 0x4947}, {0xFE86, 0x497A}, {0xFE87, 0x497D}, {0xFE88, 0x4982},
        {0xFE89, 0x4983}, {0xFE8A, 0x4985}, {0xFE8B, 0x4986}, {0xFE8C, 0x499F}, {0xFE8D, 0x499B},
        {0xFE8E, 0x49B7}, {0xFE8F, 0x49B6}, {0xFE92, 0x4CA3}, {0xFE93, 0x4C9F}, {0xFE94, 0x4CA0},
        {0xFE95, 0x4CA1}, {0xFE96, 0x4C77}, {0xFE97, 0x4CA2}, {0xFE98, 0x4D13}, {0xFE99, 0x4D14},
        {0xFE9A, 0x4D15}, {0xFE9B, 0x4D16}, {0xFE9C, 0x4D17}, {0xFE9D, 0x4D18}, {0xFE9E, 0x4D19},
        {0xFE9F, 0x4DAE},
    };
    // movedTo holds the two-byte code a character gains; twoMoved marks the same codes, so that
    // the characters code page 936 has there lose them.
    std::vector<uint16_t> movedTo(0x10000);
    std::vector<bool> twoMoved(0x10000);
    for (const auto& moved : kMoved) movedTo[moved.code] = moved.two, twoMoved[moved.two] = true;
    // The order of this loop numbers the four-byte codes: a character left without a two-byte code
    // takes the next free number, so U+0080 gets 0. Leaving out one character more or less would
    // shift the codes of those after it.
    for (uint32_t code = 0x80; code <= 0xFFFF; ++code) {
      if (code >= 0xD800 && code <= 0xDFFF) continue;
      wchar_t unit = static_cast<wchar_t>(code);
      uint16_t two = movedTo[code];
      if (two == 0) {
        char bytes[4];
        BOOL usedDefault = FALSE;
        int length = WideCharToMultiByte(936, WC_NO_BEST_FIT_CHARS, &unit, 1, bytes, sizeof bytes,
                                         nullptr, &usedDefault);
        if (length == 2 && !usedDefault) {
          two = static_cast<uint16_t>(static_cast<unsigned char>(bytes[0]) << 8 |
                                      static_cast<unsigned char>(bytes[1]));
        }
        // A code of 0, for a character with no two-byte code, is not marked and stays 0.
        if (twoMoved[two]) two = 0;
      }
      if (two != 0) {
        toTwo_[code] = two;
        fromTwo_[two] = unit;
      } else {
        toFour_[code] = static_cast<uint32_t>(fromFour_.size());
        fromFour_.push_back(unit);
      }
    }
  }

  std::vector<wchar_t> fromTwo_;
  std::vector<uint16_t> toTwo_;
  std::vector<uint32_t> toFour_;
  std::vector<wchar_t> fromFour_;
};

bool SystemHasGb18030() {
  CPINFO info;
  // Asked once and kept, because Decode and Encode need the answer for each GB18030 character.
  static const bool has = GetCPInfo(54936, &info) != 0;
  return has;
}

// Cuts the suffix and raises ASCII letters without asking the locale: "utf-8//IGNORE" becomes
// "UTF-8".
std::string Upper(const char* name) {
  std::string text(name);
  // "//TRANSLIT" and "//IGNORE" ask for what the callers do themselves.
  if (auto slashes = text.find("//"); slashes != std::string::npos) text.resize(slashes);
  for (char& c : text) {
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  }
  return text;
}

// The Windows code page of an iconv name; 0 when there is none.
UINT CodePageOf(const char* name) {
  static const struct {
    const char* name;
    UINT codePage;
  } kNames[] = {
      {"UTF-8", kUtf8},       {"UTF8", kUtf8},     {"UTF-16LE", kUtf16},  {"UCS-2LE", kUtf16},
      {"ASCII", 20127},       {"US-ASCII", 20127}, {"GB18030", kGb18030}, {"GBK", 936},
      {"GB2312", 936},        {"EUC-CN", 936},     {"BIG5", 950},         {"SHIFT_JIS", 932},
      {"SJIS", 932},          {"EUC-KR", 949},     {"ISO-8859-1", 28591}, {"LATIN1", 28591},
      {"ISO-8859-15", 28605},
  };
  std::string text = Upper(name);
  for (const auto& entry : kNames) {
    if (text == entry.name) return entry.codePage;
  }
  // A name outside the table may carry its number: "CP1252" and "WINDOWS-1252" both give 1252. A
  // prefix with nothing after it, or with anything but digits, gives 0.
  for (const char* prefix : {"CP", "WINDOWS-", "MS"}) {
    size_t length = std::strlen(prefix);
    if (text.compare(0, length, prefix) != 0 || text.size() == length) continue;
    UINT number = 0;
    for (size_t i = length; i < text.size(); ++i) {
      // The limit is tested before each multiplication, so number cannot overflow however many
      // digits the name has.
      if (text[i] < '0' || text[i] > '9' || number > 100000) return 0;
      number = number * 10 + static_cast<UINT>(text[i] - '0');
    }
    return number;
  }
  return 0;
}

// 0 has to be refused before GetCPInfo sees it: there it means the ANSI code page, and an unknown
// name would pass for that one. UTF-16 and GB18030 can be converted without the system's tables,
// so they do not depend on its answer.
bool Usable(UINT codePage) {
  if (codePage == kUtf8 || codePage == kUtf16 || codePage == kGb18030) return true;
  CPINFO info;
  return codePage != 0 && GetCPInfo(codePage, &info) != 0;
}

// The length of the character at the start of input in the code page: 0 when input ends inside
// it, -1 when the bytes start none.
int CharLength(UINT codePage, const unsigned char* in, size_t left) {
  // The caller must have at least one byte left.
  unsigned char lead = in[0];
  if (codePage == kUtf16) return left < 2 ? 0 : 2;  // pairs are joined by the caller
  if (codePage == kUtf8) {
    // C0 and C1 could start only overlong forms, and F5 and above only codes beyond U+10FFFF. The
    // bytes after the lead are not looked at here; Decode refuses wrong ones.
    int length = lead < 0x80                    ? 1
                 : lead >= 0xC2 && lead <= 0xDF ? 2
                 : lead >= 0xE0 && lead <= 0xEF ? 3
                 : lead >= 0xF0 && lead <= 0xF4 ? 4
                                                : -1;
    if (length > 0 && static_cast<size_t>(length) > left) return 0;
    return length;
  }
  if (codePage == kGb18030) {
    if (lead < 0x80) return 1;
    if (lead == 0x80 || lead == 0xFF) return -1;
    if (left < 2) return 0;
    // A digit in second place marks the four-byte form: 81 30 needs two bytes more, while 81 40 is
    // complete.
    if (in[1] >= 0x30 && in[1] <= 0x39) return left < 4 ? 0 : 4;
    return 2;
  }
  if (IsDBCSLeadByteEx(codePage, lead)) return left < 2 ? 0 : 2;
  return 1;
}

// Decodes one character into UTF-16 units; the count of units, 0 when the bytes are no character.
int Decode(UINT codePage, const unsigned char* in, int length, wchar_t* units) {
  if (codePage == kGb18030 && !SystemHasGb18030()) return Gb18030::Get().Decode(in, length, units);
  if (codePage == kUtf16) {
    units[0] = static_cast<wchar_t>(in[0] | (in[1] << 8));
    return 1;
  }
  // Without the flag malformed bytes would come out as other text instead of giving 0.
  return MultiByteToWideChar(codePage, MB_ERR_INVALID_CHARS, reinterpret_cast<const char*>(in),
                             length, units, 2);
}

// Encodes UTF-16 units; the count of bytes, 0 when the code page has no such character.
int Encode(UINT codePage, const wchar_t* units, int count, char* out, int room) {
  if (codePage == kUtf16) {
    if (room < 2 * count) return 0;
    for (int i = 0; i < count; ++i) {
      out[2 * i] = static_cast<char>(units[i] & 0xFF);
      out[2 * i + 1] = static_cast<char>(units[i] >> 8);
    }
    return 2 * count;
  }
  if (codePage == kGb18030 && !SystemHasGb18030()) {
    return Gb18030::Get().Encode(units, count, out, room);
  }
  if (codePage == kUtf8 || codePage == kGb18030) {
    // These hold every character; the system takes no default character for them.
    return WideCharToMultiByte(codePage, WC_ERR_INVALID_CHARS, units, count, out, room, nullptr,
                               nullptr);
  }
  // Best-fit mapping would put a similar character in place of a missing one. With it off, the
  // system falls back on the default character and reports that here, which counts as no such
  // character.
  BOOL usedDefault = FALSE;
  int written = WideCharToMultiByte(codePage, WC_NO_BEST_FIT_CHARS, units, count, out, room,
                                    nullptr, &usedDefault);
  return usedDefault ? 0 : written;
}

// Failure is the largest size_t, with the cause in errno.
size_t Fail(int error) {
  errno = error;
  return static_cast<size_t>(-1);
}

}  // namespace

// The caller owns the converter and gives it back through iconv_close. Failure is the handle -1,
// not null, with EINVAL in errno.
extern "C" iconv_t iconv_open(const char* tocode, const char* fromcode) {
  UINT to = CodePageOf(tocode);
  UINT from = CodePageOf(fromcode);
  if (!Usable(to) || !Usable(from)) {
    errno = EINVAL;
    return reinterpret_cast<iconv_t>(-1);
  }
  return new Converter{from, to};
}

extern "C" int iconv_close(iconv_t cd) {
  delete static_cast<Converter*>(cd);
  return 0;
}

// On failure the pointers and counts stand at the character that could not be converted, with all
// before it done. After E2BIG the caller can go on with more room, and after EINVAL with the rest
// of the character; EILSEQ means bytes that are no character or one the target lacks.
extern "C" size_t iconv(iconv_t cd, char** inbuf, size_t* inbytesleft, char** outbuf,
                        size_t* outbytesleft) {
  const Converter& converter = *static_cast<Converter*>(cd);
  if (inbuf == nullptr || *inbuf == nullptr) return 0;  // stateless: nothing to reset or flush
  while (*inbytesleft > 0) {
    auto* in = reinterpret_cast<const unsigned char*>(*inbuf);
    int length = CharLength(converter.from, in, *inbytesleft);
    if (length < 0) return Fail(EILSEQ);
    if (length == 0) return Fail(EINVAL);
    wchar_t units[2];
    int count = Decode(converter.from, in, length, units);
    if (count == 0) return Fail(EILSEQ);
    // Decode gave the first half only. The bytes 3D D8 00 DE become D83D DE00, and to UTF-8 they
    // are written as the four bytes F0 9F 98 80.
    if (converter.from == kUtf16 && units[0] >= 0xD800 && units[0] <= 0xDBFF) {
      // A surrogate pair is one character.
      if (*inbytesleft < 4) return Fail(EINVAL);
      wchar_t low = static_cast<wchar_t>(in[2] | (in[3] << 8));
      if (low < 0xDC00 || low > 0xDFFF) return Fail(EILSEQ);
      units[1] = low;
      count = 2;
      length = 4;
    }
    // Encoding goes through a local buffer so that the caller's never receives part of a
    // character.
    char encoded[16];
    int written = Encode(converter.to, units, count, encoded, sizeof encoded);
    if (written == 0) return Fail(EILSEQ);
    if (static_cast<size_t>(written) > *outbytesleft) return Fail(E2BIG);
    std::memcpy(*outbuf, encoded, static_cast<size_t>(written));
    *outbuf += written;
    *outbytesleft -= static_cast<size_t>(written);
    *inbuf += length;
    *inbytesleft -= static_cast<size_t>(length);
  }
  return 0;
}

extern "C" const char* locale_charset(void) {
  // The buffer is static, so the caller must not free it. CodePageOf reads names of this form,
  // such as "CP936".
  static char name[16];
  std::snprintf(name, sizeof name, "CP%u", GetACP());
  return name;
}
