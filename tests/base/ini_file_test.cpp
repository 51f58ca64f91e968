/*
 * Exercises an INI reader and writer on text that others have edited. Parse or Load builds an
 * IniFile in memory, Read and Write work on that copy, and Serialize gives the whole text back
 * with CRLF line ends. Nothing reaches the disk until WriteFileReplacing is handed that text, so
 * the tests can compare edits as plain strings.
 */
#include "base/ini_file.h"

#include <gtest/gtest.h>

#include <string>

#include "platform/replace_file.h"
#include "support/temp_dir.h"

namespace ravonde {
namespace {

// A file as another program or a person leaves it: LF line ends, mixed letter case, blanks
// around "=", quotes, comments, duplicate keys and sections this program knows nothing of.
const std::string kForeign =
    "; written by hand\n"
    "[Other]\n"
    "name = somebody else \n"
    "\n"
    "[User_42]\n"
    "AdZone = 77\n"
    "  Loc=\"88\"\n"
    "sl_coupon='s.example'\n"
    "; a comment with = inside\n"
    "Unknown=keep me\n"
    "ADZONE=99\n"
    "quoted=\"mixed'\n"
    "\n"
    "\n"
    "[tail]\n"
    "x=1";

// Expects LF-only input, as kForeign is; text that already had CRLF would get a second CR.
std::string WithCrLf(const std::string& lf) {
  std::string out;
  for (char c : lf) {
    if (c == '\n') out += '\r';
    out += c;
  }
  return out;
}

TEST(IniFile, ReadsLikeThePrivateProfileFunctions) {
  IniFile file = IniFile::Parse(kForeign);
  struct Case {
    const char* section;
    const char* key;
    std::optional<std::string> value;
  } cases[] = {
      {"user_42", "adzone", "77"},            // letter case ignored, first of duplicates wins
      {"USER_42", "Loc", "88"},               // double quotes stripped
      {"user_42", "SL_COUPON", "s.example"},  // single quotes stripped
      {"user_42", "unknown", "keep me"},
      {"user_42", "quoted", "\"mixed'"},  // quotes that do not pair stay
      {"other", "NAME", "somebody else"},
      {" tail ", "x", "1"},
      {"user_42", "; a comment with", std::nullopt},
      {"user_42", "x", std::nullopt},
      {"user_43", "AdZone", std::nullopt},
  };
  // The comparison is between optionals, so a key that is absent (no value) stays distinct from
  // one that is present but empty. Blanks around the asked section name are ignored, a comment
  // line is never a key even with "=" in it, and a key of another section is not found: x belongs
  // to [tail].
  for (const Case& c : cases) {
    EXPECT_EQ(file.Read(c.section, c.key), c.value) << c.section << " / " << c.key;
  }
}

// The fallback 555 occurs nowhere in the text, so getting it proves that the value was refused.
// Decimal numbers must fit a signed 32-bit int: 2147483648 is one too many. Hexadecimal may fill
// all 32 bits, so $FFFFFFFF reads as -1. Trailing letters refuse the whole value instead of
// yielding 12.
TEST(IniFile, ReadsIntegersAndFallsBackOnAnythingElse) {
  IniFile file = IniFile::Parse(
      "[n]\nplain=12\nspaced= -3 \nhex=$1F\ncpp=0x1f\nquoted=\"7\"\nword=abc\ntrailing=12abc\n"
      "empty=\nbig=4294967296\nmin=-2147483648\nover=2147483648\nallbits=$FFFFFFFF\n");
  struct Case {
    const char* key;
    int value;
  } cases[] = {
      {"plain", 12}, {"spaced", -3},    {"hex", 31},     {"cpp", 31},  {"quoted", 7},
      {"word", 555}, {"trailing", 555}, {"empty", 555},  {"big", 555}, {"min", -2147483647 - 1},
      {"over", 555}, {"allbits", -1},   {"missing", 555}};
  for (const Case& c : cases) EXPECT_EQ(file.ReadInteger("n", c.key, 555), c.value) << c.key;

  // Any number but zero counts as true, here 12. Text that is no integer gives the caller's
  // default, which is why "word" is asked with both defaults.
  EXPECT_TRUE(file.ReadBool("n", "plain", false));
  EXPECT_FALSE(IniFile::Parse("[n]\nb=0\n").ReadBool("n", "b", true));
  EXPECT_TRUE(file.ReadBool("n", "word", true));
  EXPECT_FALSE(file.ReadBool("n", "word", false));
}

// Loading and saving without an edit must keep comments, blanks, quotes, duplicates and unknown
// sections, since the file also belongs to others.
TEST(IniFile, WritesBackWithoutLosingAnything) {
  testing::TempDir dir;
  auto path = dir.path() / "foreign.ini";
  testing::WriteFileBytes(path, kForeign);

  IniFile file = IniFile::Load(path.string());
  std::string error;
  ASSERT_TRUE(WriteFileReplacing(path.string(), file.Serialize(), error)) << error;
  // Unchanged apart from the line ends, and a last line that now ends too.
  EXPECT_EQ(testing::ReadFileBytes(path), WithCrLf(kForeign) + "\r\n");
}

TEST(IniFile, WritesKeysWhereTheSystemWould) {
  IniFile file = IniFile::Parse(kForeign);
  // The whole line is rewritten in the caller's spelling, so "AdZone = 77" becomes "adzone=5",
  // while the later ADZONE=99 stays as it was.
  file.Write("USER_42", "adzone", "5");  // the first of the duplicates
  file.Write("user_42", "NewKey", "v");  // end of its section, before the blank lines
  file.Write("fresh", "k", "w");         // a new section at the end
  // The last line, x=1, has no line end in kForeign; the new key must still start on a line of its
  // own.
  file.WriteInteger("tail", "n", -12);
  file.WriteBool("tail", "b", true);

  EXPECT_EQ(file.Serialize(), WithCrLf("; written by hand\n"
                                       "[Other]\n"
                                       "name = somebody else \n"
                                       "\n"
                                       "[User_42]\n"
                                       "adzone=5\n"
                                       "  Loc=\"88\"\n"
                                       "sl_coupon='s.example'\n"
                                       "; a comment with = inside\n"
                                       "Unknown=keep me\n"
                                       "ADZONE=99\n"
                                       "quoted=\"mixed'\n"
                                       "NewKey=v\n"
                                       "\n"
                                       "\n"
                                       "[tail]\n"
                                       "x=1\n"
                                       "n=-12\n"
                                       "b=1\n"
                                       "[fresh]\n"
                                       "k=w\n"));
  // Reading takes the first duplicate too, so a value just written is the one read back.
  EXPECT_EQ(file.ReadInteger("user_42", "AdZone", 0), 5);
}

TEST(IniFile, MissingOrUnwritableFiles) {
  testing::TempDir dir;
  // A file that does not exist loads as an empty one, which can then be filled and saved as new.
  IniFile missing = IniFile::Load((dir.path() / "none.ini").string());
  EXPECT_EQ(missing.Serialize(), "");
  EXPECT_EQ(missing.Read("a", "b"), std::nullopt);

  missing.Write("a", "b", "c");
  std::string error;
  // The missing folder is not created; the write reports failure by its result.
  EXPECT_FALSE(WriteFileReplacing((dir.path() / "no-such-folder" / "x.ini").string(),
                                  missing.Serialize(), error));
  ASSERT_TRUE(WriteFileReplacing((dir.path() / "new.ini").string(), missing.Serialize(), error));
  EXPECT_EQ(testing::ReadFileBytes(dir.path() / "new.ini"), "[a]\r\nb=c\r\n");
}

}  // namespace
}  // namespace ravonde
