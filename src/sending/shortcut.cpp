/*
 * Turns a shortcut file into the program or file it opens and the single command line it passes
 * along. ResolveShortcut reads the bytes and picks a parser by the ending of the file name, not by
 * the content. The shell-link parser walks the file front to back with one running offset, so each
 * section the header flags announce must be stepped over by its exact size, even when its content
 * is not wanted. Part does the bounds checks for that walk. The desktop-entry parser works on
 * lines and decodes in two layers, first the escapes of the value and then the quoting of its
 * words.
 */
#include "sending/shortcut.h"

#include <cstdint>
#include <vector>

#include "base/codepage.h"
#include "base/command_line.h"
#include "base/small_file.h"
#include "base/text_helpers.h"
#include "base/utf8.h"

namespace ravonde {
namespace {

// Shortcut files are a few kilobytes; anything far larger is not one.
constexpr size_t kShortcutFileLimit = 1 << 20;

// Serves twice: the first field of the file must hold this number, and the optional sections start
// at this offset.
constexpr uint32_t kHeaderSize = 0x4C;
constexpr unsigned char kLinkClsid[16] = {0x01, 0x14, 0x02, 0x00, 0x00, 0x00, 0x00, 0x00,
                                          0xC0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x46};
// Most bits announce a section of the file; kIsUnicode instead sets the character width of the
// string data, and kForceNoLinkInfo has a link information section skipped unread.
enum LinkFlag : uint32_t {
  kHasTargetIdList = 0x1,
  kHasLinkInfo = 0x2,
  kHasName = 0x4,
  kHasRelativePath = 0x8,
  kHasWorkingDir = 0x10,
  kHasArguments = 0x20,
  kHasIconLocation = 0x40,
  kIsUnicode = 0x80,
  kForceNoLinkInfo = 0x100,
};
constexpr uint32_t kVolumeIdAndLocalBasePath = 0x1;
constexpr uint32_t kCommonNetworkRelativeLink = 0x2;
constexpr uint32_t kEnvironmentBlock = 0xA0000001;
// 788 bytes: 8 for size and signature, 260 for the ANSI target, 520 for the UTF-16 one.
// EnvironmentTarget relies on this sum when it cuts out both fields.
constexpr uint32_t kEnvironmentBlockSize = 0x314;

// Little-endian fields of a part of the file; every read is checked against the part's end.
class Part {
 public:
  explicit Part(std::string_view bytes) : bytes_(bytes) {}

  size_t size() const { return bytes_.size(); }
  std::optional<Part> Sub(size_t offset, size_t length) const {
    // The length is compared with what remains after offset, because offset + length could wrap
    // around for large values and pass the check.
    if (offset > bytes_.size() || length > bytes_.size() - offset) return std::nullopt;
    return Part(bytes_.substr(offset, length));
  }
  std::optional<uint32_t> U16(size_t offset) const { return Number(offset, 2); }
  std::optional<uint32_t> U32(size_t offset) const { return Number(offset, 4); }
  // Unlike the other readers this one reports nothing: a length past the end is shortened and an
  // offset past the end throws std::out_of_range. Callers check the range first.
  std::string_view Bytes(size_t offset, size_t length) const {
    return bytes_.substr(offset, length);
  }

  // A zero-terminated ANSI string at offset; no value when it runs past the part.
  std::optional<std::string> AnsiZ(size_t offset) const {
    if (offset >= bytes_.size()) return std::nullopt;
    size_t end = bytes_.find('\0', offset);
    if (end == std::string_view::npos) return std::nullopt;
    return std::string(bytes_.substr(offset, end - offset));
  }
  // A zero-terminated UTF-16 string at offset, as ANSI text.
  std::optional<std::string> UnicodeZ(size_t offset) const {
    // Steps by whole units from offset, so two zero bytes belonging to neighbouring units do not
    // end the string: in 41 00 00 01 the zeros at positions 1 and 2 are passed over.
    for (size_t at = offset; at + 1 < bytes_.size(); at += 2) {
      if (bytes_[at] == '\0' && bytes_[at + 1] == '\0') {
        return FromUtf16(bytes_.substr(offset, at - offset));
      }
    }
    return std::nullopt;
  }

  // UTF-16LE text as ANSI text; a lone surrogate becomes "?".
  static std::string FromUtf16(std::string_view utf16) {
    std::string utf8;
    auto unit = [&](size_t at) {
      return static_cast<uint32_t>(static_cast<unsigned char>(utf16[at]) |
                                   static_cast<unsigned char>(utf16[at + 1]) << 8);
    };
    // An odd last byte is ignored, as it makes no whole unit.
    for (size_t at = 0; at + 1 < utf16.size(); at += 2) {
      uint32_t c = unit(at);
      if (c >= 0xD800 && c <= 0xDBFF && at + 3 < utf16.size() && unit(at + 2) >= 0xDC00 &&
          unit(at + 2) <= 0xDFFF) {
        // A surrogate pair is one character: D83D DE00 gives 0x10000 + (0x3D << 10) + 0x200 =
        // 0x1F600. The extra step below keeps the second half from being read again.
        c = 0x10000 + ((c - 0xD800) << 10) + (unit(at + 2) - 0xDC00);
        at += 2;
      } else if (c >= 0xD800 && c <= 0xDFFF) {
        c = '?';
      }
      AppendUtf8(utf8, c);
    }
    return Utf8ToAnsiText(utf8);
  }

 private:
  std::optional<uint32_t> Number(size_t offset, size_t width) const {
    if (offset > bytes_.size() || width > bytes_.size() - offset) return std::nullopt;
    uint32_t value = 0;
    // Runs from the highest byte down, so the bytes 14 03 give 0x14 + 0x03 * 256 = 0x314 whatever
    // the byte order of the machine.
    for (size_t i = width; i-- > 0;) {
      value = (value << 8) | static_cast<unsigned char>(bytes_[offset + i]);
    }
    return value;
  }

  std::string_view bytes_;
};

std::string Limited(std::string text) {
  if (text.size() > kShortcutTextLimit) text.resize(kShortcutTextLimit);
  return text;
}

// "\\server\share" and "dir\file" joined with one separator.
std::string JoinWindowsPath(const std::string& head, const std::string& tail) {
  if (tail.empty()) return head;
  if (!head.empty() && head.back() == '\\') return head + tail;
  return head + "\\" + tail;
}

// The network name of a CommonNetworkRelativeLink structure.
std::optional<std::string> NetworkName(const Part& info, uint32_t offset) {
  std::optional<uint32_t> size = info.U32(offset);
  if (!size || *size < 0x14) return std::nullopt;
  // Offsets inside the structure count from its own start, and cutting it out also keeps its
  // strings from running into the data behind it.
  std::optional<Part> link = info.Sub(offset, *size);
  if (!link) return std::nullopt;
  std::optional<uint32_t> nameOffset = link->U32(8);
  if (!nameOffset) return std::nullopt;
  // The fixed fields end at 0x14. A name that starts later leaves room for a further field there,
  // the offset of the UTF-16 name, which is then used instead of the ANSI one.
  if (*nameOffset > 0x14) {
    std::optional<uint32_t> unicodeOffset = link->U32(0x14);
    if (!unicodeOffset) return std::nullopt;
    return link->UnicodeZ(*unicodeOffset);
  }
  return link->AnsiZ(*nameOffset);
}

// The target path of a LinkInfo structure; empty when it holds none.
std::optional<std::string> LinkInfoPath(const Part& info) {
  std::optional<uint32_t> headerSize = info.U32(4);
  std::optional<uint32_t> flags = info.U32(8);
  std::optional<uint32_t> localOffset = info.U32(16);
  std::optional<uint32_t> networkOffset = info.U32(20);
  std::optional<uint32_t> suffixOffset = info.U32(24);
  if (!headerSize || !flags || !localOffset || !networkOffset || !suffixOffset) return std::nullopt;
  // A header of 0x24 = 36 bytes has room for the two extra offsets at 28 and 32, which point to
  // UTF-16 forms of the local path and the suffix.
  const bool unicode = *headerSize >= 0x24;
  std::optional<uint32_t> localUnicode = unicode ? info.U32(28) : std::nullopt;
  std::optional<uint32_t> suffixUnicode = unicode ? info.U32(32) : std::nullopt;
  if (unicode && (!localUnicode || !suffixUnicode)) return std::nullopt;

  std::optional<std::string> suffix = std::string();
  // Offset 0 means there is no suffix. Reading it as a string would start at the structure's own
  // size field.
  if (*suffixOffset != 0 || (unicode && *suffixUnicode != 0)) {
    suffix =
        unicode && *suffixUnicode != 0 ? info.UnicodeZ(*suffixUnicode) : info.AnsiZ(*suffixOffset);
  }
  if (!suffix) return std::nullopt;

  // The shell gives the network path priority over the local one.
  if ((*flags & kCommonNetworkRelativeLink) != 0 && *networkOffset != 0) {
    // A network name that cannot be read fails the whole link; there is no falling back to the
    // local path.
    std::optional<std::string> share = NetworkName(info, *networkOffset);
    if (!share) return std::nullopt;
    return JoinWindowsPath(*share, *suffix);
  }
  if ((*flags & kVolumeIdAndLocalBasePath) != 0) {
    std::optional<std::string> base =
        unicode && *localUnicode != 0 ? info.UnicodeZ(*localUnicode) : info.AnsiZ(*localOffset);
    if (!base) return std::nullopt;
    // Joined without a separator, unlike the network path: the base is expected to bring its own,
    // as in "C:\" + "a.exe".
    return *base + *suffix;
  }
  // An empty path is not a failure: it lets ParseShellLink go on to the environment block, while
  // no value makes it give up.
  return std::string();
}

// The target of an EnvironmentVariableDataBlock among the extra data at offset; empty when
// there is none.
std::string EnvironmentTarget(const Part& file, size_t offset) {
  while (true) {
    std::optional<uint32_t> size = file.U32(offset);
    std::optional<uint32_t> signature = file.U32(offset + 4);
    // Ends the walk at the end of the file and at a size too small for its own two fields, such as
    // a closing zero. It also guarantees that offset grows by at least 8 each round, so the loop
    // terminates.
    if (!size || !signature || *size < 8) return {};
    std::optional<Part> block = file.Sub(offset, *size);
    if (!block) return {};
    if (*signature == kEnvironmentBlock && *size >= kEnvironmentBlockSize) {
      // Both Sub calls can be dereferenced unchecked because the block has at least 788 bytes,
      // exactly 268 + 520. The ANSI copy is used only when the UTF-16 one is empty or has no end.
      std::optional<std::string> unicode = block->Sub(268, 520)->UnicodeZ(0);
      if (unicode && !unicode->empty()) return *unicode;
      std::optional<std::string> ansi = block->Sub(8, 260)->AnsiZ(0);
      return ansi.value_or(std::string());
    }
    offset += *size;
  }
}

}  // namespace

std::optional<ShortcutTarget> ParseShellLink(std::string_view bytes) {
  const Part file(bytes);
  // With fewer than 4 bytes U32 has no value, which also compares unequal. The size check makes
  // the class id and the flags at 0x14 readable without further checks.
  if (file.U32(0) != kHeaderSize || file.size() < kHeaderSize) return std::nullopt;
  if (file.Bytes(4, 16) != std::string_view(reinterpret_cast<const char*>(kLinkClsid), 16)) {
    return std::nullopt;
  }
  const uint32_t flags = *file.U32(0x14);
  size_t offset = kHeaderSize;

  if ((flags & kHasTargetIdList) != 0) {
    // This 16-bit size does not count itself, hence the extra 2 in both the check and the step.
    std::optional<uint32_t> size = file.U16(offset);
    if (!size || !file.Sub(offset + 2, *size)) return std::nullopt;
    offset += 2 + *size;
  }

  ShortcutTarget target;
  if ((flags & kHasLinkInfo) != 0) {
    std::optional<uint32_t> size = file.U32(offset);
    // Here the size counts its own 4 bytes, so offset later moves by the size alone. 0x1C = 28
    // bytes just cover the last field LinkInfoPath always needs, at 24.
    if (!size || *size < 0x1C) return std::nullopt;
    std::optional<Part> info = file.Sub(offset, *size);
    if (!info) return std::nullopt;
    if ((flags & kForceNoLinkInfo) == 0) {
      std::optional<std::string> path = LinkInfoPath(*info);
      if (!path) return std::nullopt;
      target.path = *path;
    }
    offset += *size;
  }

  const unsigned width = (flags & kIsUnicode) != 0 ? 2 : 1;
  // The strings stand in the file in this order, each with a 16-bit count of characters rather
  // than bytes. All announced ones must be walked to reach the arguments and then the extra data,
  // so the list must not be reordered or shortened.
  for (uint32_t field :
       {kHasName, kHasRelativePath, kHasWorkingDir, kHasArguments, kHasIconLocation}) {
    if ((flags & field) == 0) continue;
    std::optional<uint32_t> count = file.U16(offset);
    if (!count || !file.Sub(offset + 2, size_t{*count} * width)) return std::nullopt;
    if (field == kHasArguments) {
      std::string_view text = file.Bytes(offset + 2, size_t{*count} * width);
      target.arguments = width == 2 ? Part::FromUtf16(text) : std::string(text);
    }
    offset += 2 + size_t{*count} * width;
  }

  // offset now stands behind the last string, where the extra data begins; that holds only because
  // every section above was stepped over.
  if (target.path.empty()) target.path = EnvironmentTarget(file, offset);
  target.path = Limited(std::move(target.path));
  target.arguments = Limited(std::move(target.arguments));
  // A link without any path still counts as parsed: the path is then empty, and the arguments may
  // not be.
  return target;
}

namespace {

// The general escapes of a desktop entry's string values.
std::string UnescapeValue(std::string_view value) {
  std::string out;
  for (size_t i = 0; i < value.size(); ++i) {
    // A backslash at the very end has nothing to escape and stays as it is.
    if (value[i] != '\\' || i + 1 == value.size()) {
      out += value[i];
      continue;
    }
    switch (value[++i]) {
      case 's':
        out += ' ';
        break;
      case 'n':
        out += '\n';
        break;
      case 't':
        out += '\t';
        break;
      case 'r':
        out += '\r';
        break;
      default:
        // Any other character just loses its backslash. Four backslashes in the file thus become
        // two here, and one inside a quoted word in ExecWords.
        out += value[i];
    }
  }
  return out;
}

// The words of an Exec value: blanks separate them, double quotes group them and inside quotes
// a backslash takes the next character literally. Field codes are dropped, "%%" is "%".
std::vector<std::string> ExecWords(std::string_view exec) {
  std::vector<std::string> words;
  size_t i = 0;
  while (i < exec.size()) {
    if (exec[i] == ' ' || exec[i] == '\t') {
      ++i;
      continue;
    }
    std::string word;
    bool quoted = false;
    bool fieldCodeOnly = false;
    if (exec[i] == '"') {
      quoted = true;
      ++i;
      while (i < exec.size() && exec[i] != '"') {
        if (exec[i] == '\\' && i + 1 < exec.size()) ++i;
        word += exec[i++];
      }
      // Steps over the closing quote, which ends the word: "a"b gives the two words a and b. If
      // the quote is never closed, i passes the end and the outer loop stops.
      ++i;
    } else {
      while (i < exec.size() && exec[i] != ' ' && exec[i] != '\t') word += exec[i++];
    }
    // Percent signs are interpreted in unquoted words only: --x=%f becomes --x=, 100%% becomes
    // 100%, and a single % at the end of a word stays.
    if (!quoted) {
      std::string plain;
      for (size_t k = 0; k < word.size(); ++k) {
        if (word[k] == '%' && k + 1 < word.size()) {
          if (word[++k] == '%') plain += '%';
          continue;
        }
        plain += word[k];
      }
      // A word that was nothing but field codes, such as %U, vanishes instead of becoming an empty
      // argument. A quoted empty word is kept, since there it was written on purpose.
      fieldCodeOnly = plain.empty() && !word.empty();
      word = plain;
    }
    if (!fieldCodeOnly) words.push_back(word);
  }
  return words;
}

}  // namespace

std::optional<ShortcutTarget> ParseDesktopEntry(std::string_view text) {
  bool inEntry = false;
  size_t start = 0;
  while (start < text.size()) {
    size_t end = text.find('\n', start);
    if (end == std::string_view::npos) end = text.size();
    std::string_view line = text.substr(start, end - start);
    start = end + 1;
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    if (line.starts_with("[")) {
      // Each group header decides anew, so Exec keys of other groups in the same file are not
      // picked up.
      inEntry = line == "[Desktop Entry]";
      continue;
    }
    if (!inEntry) continue;
    size_t equals = line.find('=');
    if (equals == std::string_view::npos) continue;
    if (Trim(line.substr(0, equals)) != "Exec") continue;
    // Unescaping has to come before splitting, because a blank written as \s separates words just
    // like a plain one.
    std::vector<std::string> words = ExecWords(UnescapeValue(Trim(line.substr(equals + 1))));
    // The first Exec key of the group settles the result; one without words ends the search with
    // no value.
    if (words.empty()) return std::nullopt;
    ShortcutTarget target;
    target.path = Limited(Utf8ToAnsiText(words.front()));
    words.erase(words.begin());
    target.arguments = Limited(Utf8ToAnsiText(JoinCommandLine(words)));
    return target;
  }
  return std::nullopt;
}

void ResolveShortcut(const std::string& path, std::string& target, std::string& arguments) {
  // Cleared first so that every early return leaves both empty. For the same reason path must not
  // be the same string as target or arguments, as it is read afterwards.
  target.clear();
  arguments.clear();
  std::optional<std::string> bytes = ReadSmallFile(path, kShortcutFileLimit);
  if (!bytes) return;
  const std::string_view extension = ".desktop";
  // The strict comparison keeps the subtraction below from wrapping around. Since the compared
  // tail is as long as the extension, the prefix test amounts to equality, ignoring case.
  const bool desktopEntry =
      path.size() > extension.size() &&
      StartsWithNoCase(std::string_view(path).substr(path.size() - extension.size()), extension);
  std::optional<ShortcutTarget> parsed =
      desktopEntry ? ParseDesktopEntry(*bytes) : ParseShellLink(*bytes);
  if (!parsed) return;
  target = parsed->path;
  arguments = parsed->arguments;
}

}  // namespace ravonde
