/*
 * Tests the SQLite library that keeps a member's product texts, product figures, signatures and
 * Weixin targets. Most tests write through MaterialLibrary and then check the file through
 * RawDatabase, a second connection that can also age rows or drop a table behind the library's
 * back. Each test works in a temporary folder of its own, and some open the same file twice
 * because old texts are purged on opening. The later tests reach the library through
 * MemberSession, and the last one runs it on a disk too small for the list being saved.
 */
#include "store/material_library.h"

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "base/build_settings.h"
#include "base/codepage.h"
#include "base/date_time.h"
#include "base/text_helpers.h"
#include "store/member_session.h"
#include "support/small_disk.h"
#include "support/temp_dir.h"

namespace ravonde {
namespace {

namespace fs = std::filesystem;

constexpr int64_t kDay = 86400;

// Builds a product with only the fields that the library tests look at. The amounts are
// dereferenced straight from Currency::Parse, so callers must pass text that parses.
TAuction Product(int64_t id, const std::string& title, const char* price = "9.9",
                 const char* rate = "20.5") {
  TAuction product;
  product.id = id;
  product.title = title;
  product.price = *Currency::Parse(price);
  product.endRate = *Currency::Parse(rate);
  return product;
}

// The database file looked at and changed beside the library, as another program would.
class RawDatabase {
 public:
  // sqlite3_open creates a file that is missing, so a test constructs the library first; otherwise
  // this connection would see an empty database without tables.
  explicit RawDatabase(const std::string& file) { sqlite3_open(file.c_str(), &db_); }
  ~RawDatabase() { sqlite3_close(db_); }

  void Exec(const std::string& sql) {
    char* error = nullptr;
    // ASSERT_EQ returns from the function it stands in, which is why Exec is void. A failure here
    // ends Exec but not the test that called it.
    ASSERT_EQ(sqlite3_exec(db_, sql.c_str(), nullptr, nullptr, &error), SQLITE_OK) << error;
  }
  // The rows of a query, every column as text ("NULL" for null).
  std::vector<std::vector<std::string>> Rows(const std::string& sql) {
    std::vector<std::vector<std::string>> rows;
    sqlite3_stmt* statement = nullptr;
    // EXPECT_EQ is used because Rows returns a value. If the query cannot be prepared, statement
    // stays null, the loop below does not run, and the caller gets no rows.
    EXPECT_EQ(sqlite3_prepare_v2(db_, sql.c_str(), -1, &statement, nullptr), SQLITE_OK);
    while (sqlite3_step(statement) == SQLITE_ROW) {
      std::vector<std::string> row;
      for (int i = 0; i < sqlite3_column_count(statement); ++i) {
        // The text is fetched before its length, because sqlite3_column_bytes then counts the
        // bytes of that same text form. Using the length keeps a value with a zero byte whole.
        const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(statement, i));
        row.push_back(text == nullptr ? "NULL"
                                      : std::string(text, sqlite3_column_bytes(statement, i)));
      }
      rows.push_back(row);
    }
    sqlite3_finalize(statement);
    return rows;
  }

 private:
  sqlite3* db_ = nullptr;
};

class MaterialLibraryTest : public ::testing::Test {
 protected:
  // folder() already ends with a separator, so file names are appended directly.
  std::string File() const { return dir_.folder() + "7.udb"; }
  static int64_t Now() { return ToUnixSeconds(NowLocal()); }

  testing::TempDir dir_;
};

TEST_F(MaterialLibraryTest, NewFileGetsTheFourTablesAndTheirIndexes) {
  MaterialLibrary library(File());
  RawDatabase raw(File());
  // The filter hides the tables and indexes that SQLite makes for itself. SQLite orders names by
  // byte value, so the capitals of Signer and Weixin come before idx_ and textBox.
  EXPECT_EQ(raw.Rows("select type,name from sqlite_master where name not like 'sqlite_%' "
                     "order by name"),
            (std::vector<std::vector<std::string>>{{"table", "Signer"},
                                                   {"table", "Weixin"},
                                                   {"index", "idx_TextBbox_auctionId"},
                                                   {"index", "idx_TextBbox_usetime"},
                                                   {"table", "textBox"},
                                                   {"table", "textValue"}}));
}

// The first save of a product inserts a row with useTime 0. A later save with true rewrites that
// row in place and stamps useTime, while id and addTime stay as they were.
TEST_F(MaterialLibraryTest, SecondConversionOverwritesTextTitleAndUseTimeOnly) {
  MaterialLibrary library(File());
  const std::string html = "A<br /><img src=\"x.jpg\">";
  const int64_t row = library.SaveText(Product(42, "first"), html, true);
  EXPECT_EQ(row, 1);
  RawDatabase raw(File());
  auto rows = raw.Rows("select id,text,auctionId,auctionTitle,addTime,useTime from textBox");
  ASSERT_EQ(rows.size(), 1u);
  EXPECT_EQ(rows[0][1], html);
  EXPECT_EQ(rows[0][2], "42");
  EXPECT_EQ(rows[0][3], "first");
  // Times are in whole seconds and the clock moves on during the test, so a difference of up to 5
  // seconds is accepted.
  EXPECT_NEAR(std::stoll(rows[0][4]), Now(), 5);
  EXPECT_EQ(rows[0][5], "0");

  // An older row, so that a changed addTime would show.
  raw.Exec("update textBox set addTime=1000");
  // A second product stands between the two saves of 42, so an overwrite that hit the wrong row,
  // or every row, would show.
  library.SaveText(Product(43, "other"), "other", true);
  library.SaveText(Product(42, "second"), "new text", true);
  rows = raw.Rows("select id,text,auctionTitle,addTime,useTime from textBox where auctionId=42");
  ASSERT_EQ(rows.size(), 1u);
  EXPECT_EQ(rows[0][0], "1");
  EXPECT_EQ(rows[0][1], "new text");
  EXPECT_EQ(rows[0][2], "second");
  EXPECT_EQ(rows[0][3], "1000");
  EXPECT_NEAR(std::stoll(rows[0][4]), Now(), 5);

  // With false as the last argument an existing row is left alone: the text stays "new text", and
  // the count of 2 shows that no row was added either.
  library.SaveText(Product(42, "third"), "ignored", false);
  EXPECT_EQ(library.LoadText(42), "new text");
  EXPECT_EQ(raw.Rows("select count(*) from textBox"),
            (std::vector<std::vector<std::string>>{{"2"}}));
}

// Product 42 is saved twice and keeps only the later figures, 12.34 and 1.25. Whole amounts are
// stored as decimals, so "100" becomes 100.0 and "3" becomes 3.0.
TEST_F(MaterialLibraryTest, FiguresAreOneJsonObjectPerProduct) {
  MaterialLibrary library(File());
  library.SaveValue(Product(42, "t", "9.9", "20.5"));
  library.SaveValue(Product(7, "t", "100", "3"));
  library.SaveValue(Product(42, "t", "12.34", "1.25"));
  RawDatabase raw(File());
  EXPECT_EQ(raw.Rows("select auctionId,text from textValue order by auctionId"),
            (std::vector<std::vector<std::string>>{{"7", R"({"endRate":3.0,"zkPrice":100.0})"},
                                                   {"42", R"({"endRate":1.25,"zkPrice":12.34})"}}));
}

TEST_F(MaterialLibraryTest, OpeningPurgesTextsOlderThanThirtyDaysButKeepsTheirFigures) {
  {
    // This first library is closed at the end of its block, because the purge under test happens
    // only when the file is opened again.
    MaterialLibrary library(File());
    library.SaveText(Product(1, "old"), "old", true);
    library.SaveText(Product(2, "recent"), "recent", true);
    library.SaveText(Product(3, "new"), "new", true);
    library.SaveValue(Product(1, "old"));
    library.SaveSigns({"sign"});
  }
  {
    RawDatabase raw(File());
    // The rows are aged to either side of the limit: 31 days must go and 29 days must stay.
    // Product 3 keeps its fresh time.
    raw.Exec("update textBox set addTime=" + std::to_string(Now() - 31 * kDay) +
             " where auctionId=1");
    raw.Exec("update textBox set addTime=" + std::to_string(Now() - 29 * kDay) +
             " where auctionId=2");
  }
  MaterialLibrary library(File());
  std::vector<TextBoxRow> rows = library.ListTexts();
  ASSERT_EQ(rows.size(), 2u);
  EXPECT_EQ(rows[0].auctionId, 3);
  EXPECT_EQ(rows[1].auctionId, 2);
  EXPECT_EQ(library.LoadText(1), "");
  RawDatabase raw(File());
  // The figures of product 1 are still there although its text was purged, so the purge must not
  // follow auctionId into textValue.
  EXPECT_EQ(raw.Rows("select auctionId from textValue"),
            (std::vector<std::vector<std::string>>{{"1"}}));
  EXPECT_EQ(library.LoadSigns(), std::vector<std::string>{"sign"});
}

// Product 10 is saved again last and still comes last in the list, so the order follows when a row
// was first added, not when it was last used.
TEST_F(MaterialLibraryTest, ListIsNewestFirstWithFiguresWhereThereAreAny) {
  MaterialLibrary library(File());
  library.SaveText(Product(10, "ten"), "x", true);
  library.SaveText(Product(20, "twenty"), "y", true);
  library.SaveText(Product(30, "thirty"), "z", true);
  library.SaveValue(Product(20, "twenty", "5", "1.5"));
  // Overwriting keeps the row's place.
  library.SaveText(Product(10, "ten again"), "x2", true);

  std::vector<TextBoxRow> rows = library.ListTexts();
  ASSERT_EQ(rows.size(), 3u);
  EXPECT_EQ(rows[0].auctionId, 30);
  // A product without figures is listed with an empty value; it is not left out of the list.
  EXPECT_FALSE(rows[0].value);
  EXPECT_EQ(rows[1].auctionId, 20);
  EXPECT_EQ(rows[1].value, R"({"endRate":1.5,"zkPrice":5.0})");
  EXPECT_EQ(rows[2].auctionId, 10);
  EXPECT_EQ(rows[2].auctionTitle, "ten again");
  EXPECT_GT(rows[2].useTime, 0);
  EXPECT_EQ(rows[0].useTime, 0);
  EXPECT_NEAR(rows[0].addTime, Now(), 5);
}

// Both products have a text and figures, so deleting 42 would show if it missed one of the two
// tables or reached into the rows of 43.
TEST_F(MaterialLibraryTest, DeleteRemovesTextAndFiguresOfThatProductOnly) {
  MaterialLibrary library(File());
  library.SaveText(Product(42, "a"), "a", true);
  library.SaveValue(Product(42, "a"));
  library.SaveText(Product(43, "b"), "b", true);
  library.SaveValue(Product(43, "b"));

  library.DeleteProduct(42);
  library.DeleteProduct(99999);  // no rows: nothing happens
  EXPECT_EQ(library.LoadText(42), "");
  EXPECT_EQ(library.LoadText(43), "b");
  RawDatabase raw(File());
  EXPECT_EQ(raw.Rows("select auctionId from textValue"),
            (std::vector<std::vector<std::string>>{{"43"}}));
}

TEST_F(MaterialLibraryTest, ValuesWithQuotesAndSqlAreStoredAsTheyAre) {
  MaterialLibrary library(File());
  // The four high bytes at the end are not valid UTF-8. They must come back unchanged, so the
  // library may not check or convert what it stores.
  const std::string hostile = "x'); DROP TABLE textBox; --\" or 1=1 \xC4\xE3\xBA\xC3";
  library.SaveText(Product(5, hostile), hostile, true);
  // Saving product 5 a second time takes the overwriting path, so the awkward characters pass
  // through both the insert and the update.
  library.SaveText(Product(5, hostile + "'"), hostile + "\"", true);
  EXPECT_EQ(library.LoadText(5), hostile + "\"");
  EXPECT_EQ(library.ListTexts().at(0).auctionTitle, hostile + "'");

  // The list also holds an empty string and an entry with a line break; each must return as one
  // entry in its own place.
  const std::vector<std::string> signs = {"it's", "say \"hi\"", "'; delete from Signer; --", "",
                                          "\xC4\xE3\xBA\xC3\r\nline"};
  library.SaveSigns(signs);
  library.SaveWeixinTargets({"a'b", "c\"d"});
  EXPECT_EQ(library.LoadSigns(), signs);
  EXPECT_EQ(library.LoadWeixinTargets(), (std::vector<std::string>{"a'b", "c\"d"}));
  RawDatabase raw(File());
  // Ids are positions in the list counted from 0, so five signatures give 0 to 4, the empty one
  // included.
  EXPECT_EQ(raw.Rows("select id from Signer"),
            (std::vector<std::vector<std::string>>{{"0"}, {"1"}, {"2"}, {"3"}, {"4"}}));
}

TEST_F(MaterialLibraryTest, SavingAListReplacesTheWholeTable) {
  MaterialLibrary library(File());
  library.SaveSigns({"a", "b", "c"});
  library.SaveSigns({"z"});
  EXPECT_EQ(library.LoadSigns(), std::vector<std::string>{"z"});
  // Saving an empty list is a valid way to clear the table, not a call that is ignored.
  library.SaveSigns({});
  EXPECT_TRUE(library.LoadSigns().empty());
  library.SaveWeixinTargets({"group 1", "group 2"});
  library.SaveWeixinTargets({"group 3"});
  EXPECT_EQ(library.LoadWeixinTargets(), std::vector<std::string>{"group 3"});
  // Signatures and Weixin targets are replaced separately: the two saves of targets have not
  // brought any signature back.
  EXPECT_TRUE(library.LoadSigns().empty());
}

TEST_F(MaterialLibraryTest, DatabaseFailuresRaiseAnErrorNamingTheFile) {
  // SQLite creates a missing file but not missing folders, so opening this path has to fail.
  const std::string missingFolder = dir_.folder() + "no/such/folder/1.udb";
  try {
    MaterialLibrary library(missingFolder);
    FAIL() << "opened " << missingFolder;
  } catch (const DatabaseError& error) {
    EXPECT_NE(std::string(error.what()).find(missingFolder), std::string::npos);
  }

  const std::string notADatabase = dir_.folder() + "text.udb";
  // The file is long enough to be read as a database page but lacks SQLite's header. sqlite3_open
  // alone does not notice that, so the constructor must touch the contents for the error to appear
  // this early.
  testing::WriteFileBytes(notADatabase, std::string(4096, 'x'));
  try {
    MaterialLibrary library(notADatabase);
    FAIL() << "opened a text file";
  } catch (const DatabaseError& error) {
    EXPECT_NE(std::string(error.what()).find(notADatabase), std::string::npos);
    EXPECT_NE(std::string(error.what()).find("not a database"), std::string::npos);
  }

  MaterialLibrary library(File());
  // The temporary connection drops the table and closes at the end of the statement, so the
  // library, still open, meets a changed schema on its next save.
  RawDatabase(File()).Exec("drop table textValue");
  EXPECT_THROW(library.SaveValue(Product(1, "t")), DatabaseError);
}

// The library of the signed-in member, in the program folder, and the lists of group sending
// that sign-in fills from it.
class OpenedLibraryTest : public MaterialLibraryTest {
 protected:
  // Data is made before any library is opened, since opening a file in a folder that does not
  // exist fails.
  void SetUp() override {
    build_.programFolder = dir_.folder();
    fs::create_directory(dir_.path() / "Data");
  }

  // A copy for each test, so that changing the program folder does not touch the defaults.
  BuildSettings build_ = DefaultBuildSettings();
};

TEST_F(OpenedLibraryTest, MemberLibraryLivesInDataAndFeedsTheSendingLists) {
  MemberSession member;
  // A session starts without a library; callers must expect null until OpenLibrary has run.
  EXPECT_EQ(member.Library(), nullptr);
  MaterialLibrary& library = member.OpenLibrary(build_, 12345);
  EXPECT_EQ(library.file(), dir_.folder() + "Data/12345.udb");
  EXPECT_TRUE(fs::exists(dir_.path() / "Data" / "12345.udb"));
  EXPECT_EQ(member.Library(), &library);
  library.SaveSigns({"sig 1", "sig 2"});
  library.SaveWeixinTargets({"chat"});

  // The stale entry shows that LoadSettings replaces the lists and does not append to them.
  member.Signatures = {"stale"};
  member.LoadSettings(build_, 12345);
  EXPECT_EQ(member.Signatures, (std::vector<std::string>{"sig 1", "sig 2"}));
  EXPECT_EQ(member.WeixinTargets, std::vector<std::string>{"chat"});

  // Another session is no view of this one: it has its own library and lists.
  MemberSession other;
  other.LoadSettings(build_, 12345);
  EXPECT_TRUE(other.Signatures.empty()) << "no library is open in that session";
  // This session writes to the same 12345.udb, yet the lists of the first one stay as they were:
  // they are copies in memory that change only when that session loads again.
  other.OpenLibrary(build_, 12345).SaveSigns({"sig 3"});
  EXPECT_EQ(member.Signatures, (std::vector<std::string>{"sig 1", "sig 2"}));

  // Another member's sign-in replaces the library and its lists.
  member.OpenLibrary(build_, 777);
  member.LoadSettings(build_, 777);
  // The check goes through member.Library() because the reference taken earlier was to the library
  // of 12345, which the session has now replaced.
  EXPECT_EQ(member.Library()->file(), dir_.folder() + "Data/777.udb");
  // The file of 777 is new and holds no lists, so loading from it must empty what was left of the
  // previous member.
  EXPECT_TRUE(member.Signatures.empty());
  EXPECT_TRUE(member.WeixinTargets.empty());
}

// On a disk that fills up while a list is saved, the save fails with the reason and the old
// list stays whole.
TEST(MaterialLibraryFullDisk, ASaveThatFillsTheDiskKeepsTheOldList) {
  testing::TempDir dir;
  testing::SmallDisk disk(dir.path() / "small", "512k");
  // The test is skipped, not failed, where the small disk cannot be mounted.
  if (!disk.mounted()) GTEST_SKIP() << "mounting a tmpfs needs root";

  // Declared after disk, so the library closes its file before the disk object is destroyed.
  MaterialLibrary library(disk.folder() + "1.udb");
  library.SaveSigns({"签名一", "签名二"});
  // 2000 strings of 1000 bytes are 2,000,000 bytes before any overhead, against a disk of 512k, so
  // the save must run out of room partway through.
  const std::vector<std::string> many(2000, std::string(1000, 's'));  // twice the disk
  try {
    library.SaveSigns(many);
    ADD_FAILURE() << "a save larger than the disk succeeded";
  } catch (const DatabaseError& error) {
    // rfind with position 0 tests only the start of the message: the reason comes first, in the
    // ANSI code page, and anything may follow it.
    EXPECT_EQ(std::string(error.what()).rfind(Ansi("磁盘空间不足："), 0), 0u) << error.what();
  }
  // A save replaces the whole table, so both old entries can be here only if the failed save was
  // undone completely, removals included.
  EXPECT_EQ(library.LoadSigns(), (std::vector<std::string>{"签名一", "签名二"}));
}

}  // namespace
}  // namespace ravonde
