/*
 * Tests the coupon import, from its text and date parsers up to whole imports into a library file.
 * An import test generates an export, opens a library for user 7 in a temporary folder and pumps
 * the dispatcher until the importer's work is over. It then checks the outcome from several sides:
 * recorded boxes and crash reports, progress and completion callbacks, the library's cursor, and
 * in some tests the table itself through a second SQLite connection. The failure tests also check
 * that the old rows and their date stay.
 */
#include "coupons/coupon_import.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <chrono>
#include <fstream>
#include <thread>

#include "base/codepage.h"
#include "base/date_time.h"
#include "base/file_path.h"
#include "base/text_helpers.h"
#include "coupon_fixtures.h"
#include "store/good_coupons.h"
#include "store/sqlite_connection.h"
#include "support/temp_dir.h"

namespace ravonde {
namespace {

using testing::ExportOptions;

TEST(CouponText, AmountAndThreshold) {
  // A 满 with no digits after it voids the whole text, 0 and 0, although an amount follows. A
  // number too large for int64_t voids only itself, so the amount 10 stays beside it.
  struct Case {
    const char* text;  // UTF-8
    int64_t amount, threshold;
  } cases[] = {
      {"满99元减10元", 10, 99},
      {"满10元减10元", 10, 10},
      {"单笔满99元减10元", 10, 99},
      {"20元无条件券", 20, 0},
      {"店铺优惠券", 0, 0},
      {"", 0, 0},
      {"满元减10元", 0, 0},
      {"满99999999999999999999元减10元", 10, 0},  // a number that does not convert is 0
  };
  // The parser takes ANSI text, so each UTF-8 literal is converted first; the failure message
  // keeps the UTF-8.
  for (const Case& c : cases) {
    CouponTerms terms = ParseCouponText(Ansi(c.text));
    EXPECT_EQ(terms.amount, c.amount) << c.text;
    EXPECT_EQ(terms.threshold, c.threshold) << c.text;
  }
}

TEST(CouponDate, DaysOfTheExportOnly) {
  const int64_t may1 = ToUnixSeconds(EncodeDateTime({2024, 5, 1}));
  // Midnight in UTC: 19844 days of 86400 seconds. A conversion that went by the machine's time
  // zone would fail here anywhere off UTC.
  EXPECT_EQ(may1, 1714521600);
  EXPECT_EQ(ParseCouponDate("2024-05-01"), may1);
  EXPECT_EQ(ParseCouponDate("2024-5-1"), may1);
  EXPECT_EQ(ParseCouponDate(" 2024-05-01 "), may1);
  // From February 29 to May 1 are 1 + 31 + 30 = 62 days, which also shows that the leap day
  // counts.
  EXPECT_EQ(ParseCouponDate("2024-02-29"), may1 - 62 * 86400);
  // One digit or two will do for month and day, but not three; the year needs four. Days that the
  // calendar lacks are refused, not carried over into the next month.
  for (const char* bad : {"", "2024-13-01", "2024-02-30", "2024-00-10", "2024/05/01",
                          "2024-05-01 10:00:00", "24-5-1", "明天", "2024-005-01"}) {
    EXPECT_FALSE(ParseCouponDate(bad).has_value()) << bad;
  }
}

class CouponImportTest : public ::testing::Test {
 protected:
  // Runs an import to its end: its completion, or a crash report when it has none.
  void RunImport(TGoodCoupons& library, const std::filesystem::path& file) {
    // The importer lives only in this call, so the call must pump until the import has ended.
    TCouponImporter importer(library);
    importer.OnImportWork = [this](TCouponImporter&, int64_t done, int64_t total) {
      progress.push_back({done, total});
    };
    importer.OnImportComplete = [this](TCouponImporter&) { ++completions; };
    ASSERT_TRUE(importer.Import(PathText(file)));
    // Waits for Importing() and not for the completion, so an import that ends in a crash report
    // ends the wait too.
    ASSERT_TRUE(ui.dispatcher.PumpUntil([&] { return !importer.Importing(); }, 60000));
  }

  // The library names its file after the user id, here 7. The folder's text already ends in a
  // separator.
  std::string Library() const { return dir.folder() + "7.cdb"; }

  testing::TempDir dir;
  testing::TestUi ui;
  // A shorthand into ui, so it has to be declared after it: members are initialized in the order
  // of their declaration.
  testing::RecordingPresenters& presenters = ui.presenters;
  // Pairs of rows done and rows in total, in the order reported. They pile up over several imports
  // unless a test clears them.
  std::vector<std::pair<int64_t, int64_t>> progress;
  int completions = 0;
};

TEST_F(CouponImportTest, StoresEveryRowAsTheExportSaysUpToTheFirstEmptyId) {
  ExportOptions options;
  options.rows = 1000;
  options.edgeCases = true;
  // The import stops at data row 501, so rows 1 to 500 are read and the 499 rows after the empty
  // one are not.
  options.emptyIdAt = 501;
  GenerateCouponExport(dir.path() / "export.xls", options, dir.path() / "expect.json");
  nlohmann::json expect = nlohmann::json::parse(std::ifstream(dir.path() / "expect.json"));
  ASSERT_EQ(expect["read"], 500);

  TGoodCoupons library(ui.context, 7, dir.folder());
  const DateTime before = NowLocal();
  RunImport(library, dir.path() / "export.xls");

  EXPECT_TRUE(presenters.crashes.empty());
  EXPECT_EQ(completions, 1);
  ASSERT_FALSE(progress.empty());
  // The total is the sheet's row count and is known before the first row. It stays 1000 although
  // the import stops at 500, so done need not reach it.
  EXPECT_EQ(progress.front(), std::make_pair(int64_t{0}, int64_t{1000}));
  EXPECT_EQ(progress.back(), std::make_pair(int64_t{500}, int64_t{1000}));
  // Times count in days, so 1.0 / 86400 is one second: room for a stored time cut to whole
  // seconds.
  EXPECT_GE(library.LastUpdate(), before - 1.0 / 86400);
  // The cursor shows the new library: 500 rows read, one of them a repeated id.
  EXPECT_EQ(library.CursorSize(), 499u);

  // A connection of its own sees what the import has committed to the file, apart from the
  // library's cursor.
  SqliteConnection db;
  ASSERT_TRUE(db.Open(Library()));
  SqliteStatement rows(db,
                       "select id,title,image,class,link,price,rate,tmall,couponId,couponSurplus,"
                       "couponPrice,couponMinPrice,start,expires,couponURL,URL from coupons "
                       "order by rowid");
  ASSERT_TRUE(rows.ok());
  size_t n = 0;
  for (const auto& want : expect["rows"]) {
    ASSERT_EQ(rows.Step(), SQLITE_ROW) << "row " << n;
    std::string at = "row " + std::to_string(n) + " id " + want["id"].dump();
    EXPECT_EQ(rows.ColumnInt64(0), want["id"].get<int64_t>()) << at;
    EXPECT_EQ(rows.ColumnText(1), want["title"].get<std::string>()) << at;  // UTF-8
    // Image and link are expected in ANSI bytes, while the other texts are compared as UTF-8.
    EXPECT_EQ(rows.ColumnText(2), Utf8ToAnsiText(want["image"].get<std::string>())) << at;
    EXPECT_EQ(rows.ColumnText(3), want["class"].get<std::string>()) << at;
    EXPECT_EQ(rows.ColumnText(4), Utf8ToAnsiText(want["link"].get<std::string>())) << at;
    for (int column : {5, 6}) {
      const auto& value = want[column == 5 ? "price" : "rate"];
      // A missing price or rate must be stored as NULL. It is asked for explicitly because SQLite
      // reads a NULL as 0.0 when asked for a double.
      if (value.is_null()) {
        EXPECT_TRUE(rows.ColumnIsNull(column)) << at;
      } else {
        EXPECT_EQ(rows.ColumnDouble(column), value.get<double>()) << at;
      }
    }
    EXPECT_EQ(rows.ColumnInt64(7), want["tmall"].get<int64_t>()) << at;
    EXPECT_EQ(rows.ColumnText(8), want["couponId"].get<std::string>()) << at;
    EXPECT_EQ(rows.ColumnInt64(9), want["couponSurplus"].get<int64_t>()) << at;
    EXPECT_EQ(rows.ColumnDouble(10), want["couponPrice"].get<double>()) << at;
    EXPECT_EQ(rows.ColumnDouble(11), want["couponMinPrice"].get<double>()) << at;
    EXPECT_EQ(rows.ColumnInt64(12), want["start"].get<int64_t>()) << at;
    EXPECT_EQ(rows.ColumnInt64(13), want["expires"].get<int64_t>()) << at;
    EXPECT_EQ(rows.ColumnText(14), want["couponURL"].get<std::string>()) << at;
    EXPECT_EQ(rows.ColumnText(15), want["URL"].get<std::string>()) << at;
    ++n;
  }
  // No row may follow the expected ones; the loop alone would not notice extras.
  EXPECT_EQ(rows.Step(), SQLITE_DONE);
  EXPECT_EQ(n, 499u);

  // Spot checks of the edge rows against the import's rules, apart from the generator's.
  TGoodCoupon quoted;
  library.GetById(expect["rows"][2]["id"].get<int64_t>(), quoted);
  EXPECT_EQ(quoted.title, Ansi("他说\"好\"，it's 女士的 O'Neil \"特价\""));
  // The loop above has matched the stored rows to this JSON, so checking the JSON's values here
  // checks the stored ones. A date that does not parse is stored as 0.
  EXPECT_EQ(expect["rows"][4]["start"], 0);           // "2024-13-40"
  EXPECT_EQ(expect["rows"][4]["expires"], 0);         // "明天"
  EXPECT_EQ(expect["rows"][5]["start"], 1717200000);  // a date cell: 2024-06-01
}

TEST_F(CouponImportTest, FindsTheSheetWithoutRegardToCase) {
  ExportOptions options;
  options.rows = 30;
  options.sheet = "PAGE1";
  GenerateCouponExport(dir.path() / "upper.xls", options);
  TGoodCoupons library(ui.context, 7, dir.folder());
  RunImport(library, dir.path() / "upper.xls");
  EXPECT_TRUE(presenters.crashes.empty());
  EXPECT_EQ(library.CursorSize(), 30u);
}

// The export and the library in folders whose names are Chinese, as a user's often are.
TEST_F(CouponImportTest, FoldersWithChineseNamesHoldTheExportAndTheLibrary) {
  const std::filesystem::path downloads = dir.path() / FilePath("下载 文件");
  const std::filesystem::path program = dir.path() / FilePath("推广助手");
  std::filesystem::create_directories(downloads);
  std::filesystem::create_directories(program);
  ExportOptions options;
  options.rows = 300;
  GenerateCouponExport(downloads / FilePath("优惠券.xls"), options);

  // The separator is added by hand because the library puts its file name directly after the
  // folder's text.
  TGoodCoupons library(ui.context, 7, PathText(program) + "/");
  RunImport(library, downloads / FilePath("优惠券.xls"));

  EXPECT_TRUE(presenters.crashes.empty());
  EXPECT_TRUE(presenters.boxes.empty());
  EXPECT_EQ(library.CursorSize(), 300u);
  EXPECT_TRUE(std::filesystem::exists(program / "7.cdb"));
}

// The same export written as .xls and as .xlsx (texts shared or inline, dates as date cells and
// as text) fills the library with the same rows; the format is told by the file's first bytes,
// not by its name.
TEST_F(CouponImportTest, AnXlsxExportStoresTheSameRowsAsTheXlsOne) {
  ExportOptions options;
  options.rows = 1200;
  options.edgeCases = true;
  options.emptyIdAt = 1101;
  struct Variant {
    const char* file;
    const char* format;
    bool inlineStrings;
  } variants[] = {
      {"export.xls", "xls", false},      {"export.xlsx", "xlsx", false},
      {"inline.xlsx", "xlsx", true},     {"xls-named.xlsx", "xls", false},
      {"xlsx-named.xls", "xlsx", false},
  };
  std::vector<std::vector<std::string>> libraries;
  for (const Variant& v : variants) {
    options.format = v.format;
    options.inlineStrings = v.inlineStrings;
    GenerateCouponExport(dir.path() / v.file, options);
    // A new folder for each variant, so that no rows of the variant before can pass for its own.
    testing::TempDir folder;
    TGoodCoupons library(ui.context, 7, folder.folder());
    progress.clear();
    RunImport(library, dir.path() / v.file);
    EXPECT_TRUE(presenters.crashes.empty()) << v.file;
    EXPECT_TRUE(presenters.boxes.empty()) << v.file;
    ASSERT_FALSE(progress.empty()) << v.file;
    EXPECT_EQ(progress.back(), std::make_pair(int64_t{1100}, int64_t{1200})) << v.file;

    SqliteConnection db;
    ASSERT_TRUE(db.Open(folder.folder() + "7.cdb"));
    SqliteStatement rows(db, "select * from coupons order by rowid");
    ASSERT_TRUE(rows.ok());
    std::vector<std::string> stored;
    while (rows.Step() == SQLITE_ROW) {
      std::string row;
      for (int column = 0; column < rows.ColumnCount(); ++column) {
        // NULL is spelled out, so a NULL and an empty text give different strings.
        row += (rows.ColumnIsNull(column) ? "NULL" : rows.ColumnText(column)) + "|";
      }
      stored.push_back(row);
    }
    libraries.push_back(std::move(stored));
  }
  // The first variant is the measure for the others. Its size is checked first, or five empty
  // libraries would count as equal.
  ASSERT_EQ(libraries[0].size(), 1099u);  // 1100 rows read, one a repeated id
  for (size_t i = 1; i < libraries.size(); ++i) {
    ASSERT_EQ(libraries[i].size(), libraries[0].size()) << variants[i].file;
    for (size_t row = 0; row < libraries[0].size(); ++row) {
      ASSERT_EQ(libraries[i][row], libraries[0][row]) << variants[i].file << " row " << row;
    }
  }
}

TEST_F(CouponImportTest, AFileThatCannotBeReadIsDamagedAndKeepsTheLibrary) {
  ExportOptions options;
  options.rows = 40;
  GenerateCouponExport(dir.path() / "good.xls", options);
  options.sheet = "Sheet1";
  GenerateCouponExport(dir.path() / "other-sheet.xls", options);
  testing::WriteFileBytes(dir.path() / "text.xls", "id,title\n1,not a spreadsheet\n");
  // Cut to 3000 bytes, the file still begins like an .xls but lacks the rest.
  std::string truncated = testing::ReadFileBytes(dir.path() / "good.xls").substr(0, 3000);
  testing::WriteFileBytes(dir.path() / "truncated.xls", truncated);

  TGoodCoupons library(ui.context, 7, dir.folder());
  // A good import comes first, so that there are rows and a date for the failures to leave alone.
  RunImport(library, dir.path() / "good.xls");
  ASSERT_EQ(library.CursorSize(), 40u);
  const std::string lastUpdate = library.GetConfig("lastUpdate");

  // The last name is never written: a file that is not there gets the same message as a damaged
  // one.
  for (const char* name : {"text.xls", "other-sheet.xls", "truncated.xls", "missing.xls"}) {
    presenters.boxes.clear();
    completions = 0;
    RunImport(library, dir.path() / name);
    EXPECT_TRUE(presenters.crashes.empty()) << name;
    // After the box of the report to the service, which is not there.
    ASSERT_FALSE(presenters.boxes.empty()) << name;
    EXPECT_EQ(presenters.boxes.back(), Ansi(kCouponListDamaged)) << name;
    EXPECT_EQ(completions, 1) << name;  // the page leaves its updating state
    EXPECT_EQ(library.GetConfig("lastUpdate"), lastUpdate);
    // Queries the table anew, so the count below is not that of a cursor filled before the
    // failure.
    EXPECT_TRUE(library.Search(""));
    EXPECT_EQ(library.CursorSize(), 40u) << name;
  }
}

TEST_F(CouponImportTest, ALibraryLockedByAnotherProgramKeepsItsTableAndSaysSo) {
  ExportOptions options;
  options.rows = 30;
  GenerateCouponExport(dir.path() / "export.xls", options);
  testing::WriteCouponsTable(Library(), {{42, "旧的", "旧", 1, 0, 0, 1, 0, "u", "i"}});
  TGoodCoupons library(ui.context, 7, dir.folder());
  SqliteConnection other;
  ASSERT_TRUE(other.Open(Library()));
  // Holds SQLite's exclusive lock from here to the rollback, so the import cannot write to the
  // file.
  ASSERT_TRUE(other.Exec("begin exclusive"));

  RunImport(library, dir.path() / "export.xls");
  EXPECT_TRUE(presenters.crashes.empty());
  ASSERT_FALSE(presenters.boxes.empty());
  EXPECT_EQ(presenters.boxes.back(),
            Ansi("好单库没有更新：文件正被其他程序使用；原来的好单库保持不变。"));
  EXPECT_EQ(completions, 1);
  EXPECT_FALSE(std::filesystem::exists(Library() + ".bad"));  // busy is not damaged

  ASSERT_TRUE(other.Exec("rollback"));
  EXPECT_TRUE(library.Search(""));
  EXPECT_EQ(library.CursorSize(), 1u);
  // The table was written without a date, and the failed import must not have set one.
  EXPECT_EQ(library.GetConfig("lastUpdate"), "0");
}

TEST_F(CouponImportTest, SearchesDuringAnImportRunBetweenItsStatements) {
  ExportOptions options;
  options.rows = 3000;
  GenerateCouponExport(dir.path() / "export.xls", options);
  testing::WriteCouponsTable(Library(), {{42, "旧的", "旧", 1, 0, 0, 1, 0, "u", "i"}});
  TGoodCoupons library(ui.context, 7, dir.folder());
  ASSERT_EQ(library.CursorSize(), 1u);

  size_t searches = 0;
  // Not RunImport, because the searches have to run inside the pumping.
  TCouponImporter importer(library);
  importer.OnImportComplete = [&](TCouponImporter&) { ++completions; };
  ASSERT_TRUE(importer.Import(PathText(dir.path() / "export.xls")));
  // The user-interface thread queries the shared connection while the worker inserts.
  ASSERT_TRUE(ui.dispatcher.PumpUntil(
      [&] {
        // The condition is evaluated again and again while pumping, so each round makes one search
        // and one lookup.
        if (importer.Importing()) {
          EXPECT_TRUE(library.Search(Ansi("号")));
          TGoodCoupon coupon;
          library.GetById(42, coupon);
          ++searches;
        }
        return !importer.Importing();
      },
      60000));
  // Several rounds must have fitted in: a search that blocked until the import's end would leave
  // only a few.
  EXPECT_GT(searches, 10u);
  EXPECT_EQ(completions, 1);
  EXPECT_EQ(library.CursorSize(), 3000u);
  TGoodCoupon old;
  library.GetById(42, old);
  // A lookup that finds nothing leaves id 0.
  EXPECT_EQ(old.id, 0);  // the old table is gone after the import
}

}  // namespace
}  // namespace ravonde
