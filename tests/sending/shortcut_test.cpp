// Shortcut files as QQ's main panel and Linux desktops write them: the target and arguments,
// and files that are cut short or point outside themselves.
#include "sending/shortcut.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "base/codepage.h"
#include "base/command_line.h"
#include "support/temp_dir.h"

namespace ravonde {
namespace {

// Bytes go out low first whatever the host's own order, and bits above the low 16 are dropped:
// 0x12345 appends 45 23.
void Put16(std::string& out, uint32_t value) {
  out += static_cast<char>(value & 0xFF);
  out += static_cast<char>((value >> 8) & 0xFF);
}
// The low half goes first, so the whole value is little-endian: 0x12345678 appends 78 56 34 12.
void Put32(std::string& out, uint32_t value) {
  Put16(out, value & 0xFFFF);
  Put16(out, value >> 16);
}
// Patches a field that has already been written. The string keeps its length only if four bytes
// exist from at onwards; closer to the end it would grow, and an at past the end throws
// std::out_of_range.
void Set32(std::string& out, size_t at, uint32_t value) {
  std::string bytes;
  Put32(bytes, value);
  out.replace(at, 4, bytes);
}
// Gives little-endian code units with no terminator, so callers add their own two zero bytes or a
// count. The input must be valid UTF-8, because continuation bytes are read unchecked. For 群 (E7
// BE A4) the three-byte branch gives 0x7000 | 0xF80 | 0x24 = 0x7FA4, stored as A4 7F.
std::string Utf16(const std::string& utf8) {
  std::string out;
  // Only characters of the Basic Multilingual Plane appear in these fixtures.
  for (size_t i = 0; i < utf8.size();) {
    unsigned char b = static_cast<unsigned char>(utf8[i]);
    uint32_t c;
    if (b < 0x80) {
      c = b;
      i += 1;
    } else if (b < 0xE0) {
      c = ((b & 0x1F) << 6) | (utf8[i + 1] & 0x3F);
      i += 2;
    } else {
      c = ((b & 0x0F) << 12) | ((utf8[i + 1] & 0x3F) << 6) | (utf8[i + 2] & 0x3F);
      i += 3;
    }
    Put16(out, c);
  }
  return out;
}

// A shell link written the way the shell writes one, from the parts a test chooses.
struct LinkParts {
  std::string localPath{};    // UTF-8; empty: no local base path
  std::string networkName{};  // UTF-8; empty: no network part
  std::string suffix{};       // UTF-8 common path suffix
  bool unicodeInfo = false;   // link info with the Unicode offsets
  std::string arguments{};    // UTF-8; empty: none
  bool unicodeStrings = true;
  std::string environmentTarget{};  // UTF-8; the environment block instead of link info
  bool withIdList = true;
};

// Builds the body first, noting each part's offset as it is appended, and then puts the finished
// header in front. Offsets count from the start of the link info, header included; an offset left
// at 0 marks a part that is absent.
std::string LinkInfo(const LinkParts& p) {
  // Seven 4-byte fields make 0x1C; the two Unicode offsets bring it to 0x24. This must match the
  // number of Put32 calls that fill info below, or every offset is wrong.
  const uint32_t headerSize = p.unicodeInfo ? 0x24 : 0x1C;
  std::string body;  // after the header
  uint32_t flags = 0;
  uint32_t localOffset = 0, networkOffset = 0, suffixOffset = 0;
  uint32_t localUnicode = 0, suffixUnicode = 0;
  // Must be called just before a part is appended, since it reads the body's current size. With
  // the short header and the 17-byte volume id, the local path starts at 0x1C + 0x11 = 0x2D.
  auto here = [&] { return headerSize + static_cast<uint32_t>(body.size()); };
  if (!p.localPath.empty()) {
    flags |= 1;
    // A volume id of its minimum size.
    std::string volume;
    // 0x11 covers the four 4-byte fields and the one NUL after them; the last field, 0x10, is the
    // offset of that NUL, an empty label.
    Put32(volume, 0x11);
    Put32(volume, 3);
    Put32(volume, 0x12345678);
    Put32(volume, 0x10);
    volume += '\0';
    body += volume;
    localOffset = here();
    body += Ansi(p.localPath) + '\0';
  }
  if (!p.networkName.empty()) {
    flags |= 2;
    networkOffset = here();
    std::string link;
    Put32(link, 0);  // size, set below
    Put32(link, 0);
    // The name follows directly after the five 4-byte fields, hence offset 0x14.
    Put32(link, 0x14);
    Put32(link, 0);
    Put32(link, 0x20000);
    link += Ansi(p.networkName) + '\0';
    // The size is known only once the name and its NUL are in: a five-byte name gives 20 + 5 + 1 =
    // 26.
    Set32(link, 0, static_cast<uint32_t>(link.size()));
    body += link;
  }
  // The suffix is written even when empty, as a lone NUL, so its offset always points at a
  // terminated string.
  suffixOffset = here();
  body += Ansi(p.suffix) + '\0';
  if (p.unicodeInfo) {
    if (!p.localPath.empty()) {
      localUnicode = here();
      body += Utf16(p.localPath) + std::string(2, '\0');
    }
    suffixUnicode = here();
    body += Utf16(p.suffix) + std::string(2, '\0');
  }
  std::string info;
  Put32(info, headerSize + static_cast<uint32_t>(body.size()));
  Put32(info, headerSize);
  Put32(info, flags);
  Put32(info, p.localPath.empty() ? 0 : headerSize);  // volume id right after the header
  Put32(info, localOffset);
  Put32(info, networkOffset);
  Put32(info, suffixOffset);
  if (p.unicodeInfo) {
    Put32(info, localUnicode);
    Put32(info, suffixUnicode);
  }
  return info + body;
}

// Writes the sections in the order the format fixes: header, id list, link info, strings, extra
// data blocks. A reader finds each section only from the flags, so a condition changed in flags
// must be changed at the matching append too.
std::string ShellLink(const LinkParts& p) {
  const bool withInfo = p.environmentTarget.empty();
  // A local path with Unicode arguments and an id list gives 0x1 | 0x2 | 0x20 | 0x80 = 0xA3; an
  // environment target in its place gives 0x2A1.
  uint32_t flags = (p.withIdList ? 0x1 : 0) | (withInfo ? 0x2 : 0) |
                   (p.arguments.empty() ? 0 : 0x20) | (p.unicodeStrings ? 0x80 : 0) |
                   (withInfo ? 0 : 0x200);
  std::string out;
  Put32(out, 0x4C);
  const unsigned char clsid[16] = {0x01, 0x14, 0x02, 0, 0, 0, 0, 0, 0xC0, 0, 0, 0, 0, 0, 0, 0x46};
  out.append(reinterpret_cast<const char*>(clsid), 16);
  Put32(out, flags);
  // 24 bytes are written by now, so 52 zeros fill the header up to its declared 76 bytes.
  out.append(0x4C - out.size(), '\0');
  if (p.withIdList) {
    // The size 4 leaves out its own two bytes. It covers one empty item, whose size of 2 counts
    // only itself, and the two-byte zero that ends the list. The explicit length keeps the
    // literal's NULs.
    Put16(out, 4);
    out += std::string("\x02\x00\x00\x00", 4);
  }
  if (withInfo) out += LinkInfo(p);
  if (!p.arguments.empty()) {
    if (p.unicodeStrings) {
      std::string text = Utf16(p.arguments);
      // The count is in UTF-16 units, not bytes, and no terminator follows the text; the ANSI form
      // below counts bytes.
      Put16(out, static_cast<uint32_t>(text.size() / 2));
      out += text;
    } else {
      std::string text = Ansi(p.arguments);
      Put16(out, static_cast<uint32_t>(text.size()));
      out += text;
    }
  }
  if (!withInfo) {
    std::string block;
    // 0x314 is 788: two 4-byte fields, 260 ANSI bytes and 520 bytes of UTF-16.
    Put32(block, 0x314);
    Put32(block, 0xA0000001);
    std::string ansi = Ansi(p.environmentTarget);
    // The target must fit in 260 bytes here and 260 units below. A longer one makes the
    // subtraction wrap around, and the string constructor throws.
    block += ansi + std::string(260 - ansi.size(), '\0');
    std::string wide = Utf16(p.environmentTarget);
    block += wide + std::string(520 - wide.size(), '\0');
    out += block;
  }
  Put32(out, 0);  // terminal block
  return out;
}

const char* const kLauncher = "C:\\Program Files\\Tencent\\QQ\\Bin\\QQScLauncher.exe";

TEST(ShellLinkTest, TargetAndArgumentsOfTheWaysTheShellWritesThem) {
  struct Case {
    const char* name;
    LinkParts parts;
    std::string path;
  };
  LinkParts local{.localPath = kLauncher, .arguments = "/uin:12345 /quicklunch:0A1B2C"};
  // The base path already ends in a backslash, so the expected result joins the suffix to it
  // without adding another.
  LinkParts chinese{.localPath = "D:\\软件\\腾讯QQ\\",
                    .suffix = "Bin\\QQ.exe",
                    .unicodeInfo = true,
                    .arguments = "/群:推广一群"};
  LinkParts ansiStrings = local;
  ansiStrings.unicodeStrings = false;
  // With both a local path and a network name present, the result must come from the network name,
  // joined to the suffix by a backslash, and not be Z:\QQ.exe.
  LinkParts network{
      .localPath = "Z:\\QQ.exe", .networkName = "\\\\server\\apps", .suffix = "QQ.exe"};
  // The variable is expected back unexpanded: parsing only extracts the text.
  LinkParts environment{.arguments = "/uin:1", .environmentTarget = "%ProgramFiles%\\QQ\\QQ.exe"};
  LinkParts noIdList = local;
  noIdList.withIdList = false;
  const Case cases[] = {
      {"local path, Unicode strings", local, kLauncher},
      {"Unicode link info with Chinese", chinese, "D:\\软件\\腾讯QQ\\Bin\\QQ.exe"},
      {"ANSI strings", ansiStrings, kLauncher},
      {"network path first", network, "\\\\server\\apps\\QQ.exe"},
      {"environment block", environment, "%ProgramFiles%\\QQ\\QQ.exe"},
      {"no id list", noIdList, kLauncher},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::optional<ShortcutTarget> target = ParseShellLink(ShellLink(c.parts));
    ASSERT_TRUE(target.has_value());
    EXPECT_EQ(target->path, Ansi(c.path));
    EXPECT_EQ(target->arguments, Ansi(c.parts.arguments));
  }
}

TEST(ShellLinkTest, CutOrLyingFilesGiveNothingAndNeverReadOutside) {
  const std::string link = ShellLink({.localPath = kLauncher,
                                      .networkName = "\\\\s\\x",
                                      .suffix = "a.exe",
                                      .unicodeInfo = true,
                                      .arguments = "/uin:12345"});
  // The intact link has to parse first, or the refusals below would prove nothing about the cuts.
  ASSERT_TRUE(ParseShellLink(link).has_value());
  // Every cut before the string data ends loses a part the shell needs. The copy on the heap
  // of exactly that size lets the address sanitizer see any read past it.
  for (size_t size = 0; size + 4 < link.size(); ++size) {
    // The loop ends before link.size() - 4, so cuts that touch only the four-byte terminal block
    // are left out.
    std::string cut = link.substr(0, size);
    EXPECT_FALSE(ParseShellLink(cut).has_value()) << "cut at " << size;
  }
  // Every offset and size of the link info replaced by values past its end.
  const size_t info = 0x4C + 2 + 4;
  // info is 82: the 76-byte header, the id list's two size bytes and its four bytes of content.
  // The loop visits the nine fields of the 0x24-byte header.
  for (size_t field = 0; field < 0x24; field += 4) {
    // The first two values are the largest signed and unsigned ones, which can overflow when
    // something is added to them; the third, counted from the link info's start, lands beyond the
    // end of the file.
    for (uint32_t value : {0x7FFFFFFFu, 0xFFFFFFFFu, static_cast<uint32_t>(link.size())}) {
      std::string lying = link;
      Set32(lying, info + field, value);
      std::optional<ShortcutTarget> target = ParseShellLink(lying);
      // Either answer is accepted, since a changed field need not spoil the link; a result only
      // has to respect the length limit.
      if (target) {
        EXPECT_LE(target->path.size(), kShortcutTextLimit);
      }
    }
  }
  std::string notALink = link;
  // Byte 4 is the first byte of the class id, right after the header size.
  notALink[4] = 0x02;
  EXPECT_FALSE(ParseShellLink(notALink).has_value());
  EXPECT_FALSE(ParseShellLink("").has_value());
}

// The inputs are 303 and 400 characters long, so the test works only while kShortcutTextLimit is
// at most 303.
TEST(ShellLinkTest, LongTextsAreCutAsTheShellsBuffersCutThem) {
  const std::string longArguments(400, 'a');
  std::optional<ShortcutTarget> target = ParseShellLink(
      ShellLink({.localPath = "C:\\" + std::string(300, 'p'), .arguments = longArguments}));
  ASSERT_TRUE(target.has_value());
  EXPECT_EQ(target->path.size(), kShortcutTextLimit);
  EXPECT_EQ(target->arguments, std::string(kShortcutTextLimit, 'a'));
}

TEST(DesktopEntryTest, ExecLineSplitByTheEntrysQuotingRules) {
  struct Case {
    const char* entry;
    std::string path;
    std::vector<std::string> arguments;  // UTF-8
  };
  // The second entry holds three backslashes before each inner quote, and none survive; its %U and
  // %f vanish. In the third, %% becomes one percent sign and \s becomes a space that splits the
  // argument, so value escapes are undone before the line is split. The last has an earlier Exec
  // in another group, which must be ignored.
  const Case cases[] = {
      {"[Desktop Entry]\nName=推广一群\nExec=/usr/bin/qq-chat --group 推广一群\n",
       "/usr/bin/qq-chat",
       {"--group", "推广一群"}},
      {"[Desktop Entry]\r\nExec=\"/opt/my apps/chat\" \"a \\\\\\\"b\\\\\\\"\" %U %f\r\n",
       "/opt/my apps/chat",
       {"a \"b\""}},
      {"[Desktop Entry]\nExec = chat 100%% --name=x\\sy\n", "chat", {"100%", "--name=x", "y"}},
      {"[Desktop Action new]\nExec=other\n[Desktop Entry]\nExec=chat\n", "chat", {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.entry);
    std::optional<ShortcutTarget> target = ParseDesktopEntry(c.entry);
    ASSERT_TRUE(target.has_value());
    EXPECT_EQ(target->path, Ansi(c.path));
    // Comparing the split list leaves the parser free in how it quotes the joined arguments.
    EXPECT_EQ(SplitCommandLine(AnsiToUtf8Text(target->arguments)), c.arguments);
  }
  // Refused in turn: no Exec key, Exec in the wrong group only, and an Exec line with no program
  // left once its field code is dropped.
  EXPECT_FALSE(ParseDesktopEntry("[Desktop Entry]\nName=x\n").has_value());
  EXPECT_FALSE(ParseDesktopEntry("[Other]\nExec=chat\n").has_value());
  EXPECT_FALSE(ParseDesktopEntry("[Desktop Entry]\nExec=%U\n").has_value());
}

TEST(ResolveShortcutTest, ReadsFilesByTheirKind) {
  testing::TempDir dir;
  testing::WriteFileBytes(dir.path() / "推广一群.lnk",
                          ShellLink({.localPath = kLauncher, .arguments = "/uin:1"}));
  testing::WriteFileBytes(dir.path() / "群.DESKTOP", "[Desktop Entry]\nExec=chat 群\n");
  testing::WriteFileBytes(dir.path() / "big.lnk", std::string((1 << 20) + 1, '\0'));
  testing::WriteFileBytes(dir.path() / "junk.lnk", "not a link");
  // Starting from "old" shows that a call really writes both outputs.
  std::string target = "old", arguments = "old";
  ResolveShortcut((dir.path() / "推广一群.lnk").string(), target, arguments);
  EXPECT_EQ(target, kLauncher);
  EXPECT_EQ(arguments, "/uin:1");
  ResolveShortcut((dir.path() / "群.DESKTOP").string(), target, arguments);
  EXPECT_EQ(target, "chat");
  EXPECT_EQ(arguments, Ansi("群"));
  // The strings still hold the previous result when this loop starts, so a failure has to clear
  // both of them. missing.lnk is never created.
  for (const char* name : {"big.lnk", "junk.lnk", "missing.lnk"}) {
    ResolveShortcut((dir.path() / name).string(), target, arguments);
    EXPECT_EQ(target, "") << name;
    EXPECT_EQ(arguments, "") << name;
  }
}

}  // namespace
}  // namespace ravonde
