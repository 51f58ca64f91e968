#include "coupons/coupon_import.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <thread>

#include "base/codepage.h"
#include "base/date_time.h"
#include "base/text_helpers.h"
#include "coupon_fixtures.h"
#include "store/good_coupons.h"
#include "store/sqlite_connection.h"
#include "support/temp_dir.h"

extern char** environ;

namespace ravonde {
namespace {

using testing::ExportOptions;

TEST(CouponText, AmountAndThreshold) {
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
  for (const Case& c : cases) {
    CouponTerms terms = ParseCouponText(Ansi(c.text));
    EXPECT_EQ(terms.amount, c.amount) << c.text;
    EXPECT_EQ(terms.threshold, c.threshold) << c.text;
  }
}

TEST(CouponDate, DaysOfTheExportOnly) {
  const int64_t may1 = ToUnixSeconds(EncodeDateTime({2024, 5, 1}));
  EXPECT_EQ(may1, 1714521600);
  EXPECT_EQ(ParseCouponDate("2024-05-01"), may1);
  EXPECT_EQ(ParseCouponDate("2024-5-1"), may1);
  EXPECT_EQ(ParseCouponDate(" 2024-05-01 "), may1);
  EXPECT_EQ(ParseCouponDate("2024-02-29"), may1 - 62 * 86400);
  for (const char* bad : {"", "2024-13-01", "2024-02-30", "2024-00-10", "2024/05/01",
                          "2024-05-01 10:00:00", "24-5-1", "明天", "2024-005-01"}) {
    EXPECT_FALSE(ParseCouponDate(bad).has_value()) << bad;
  }
}

// The command-line import in a process of its own, with its progress lines on a pipe.
struct CliImport {
  pid_t pid = 0;
  FILE* output = nullptr;

  void Start(const std::filesystem::path& file, const std::string& folder) {
    std::string cli =
        (std::filesystem::path(std::getenv("RAVONDE_BINARY_DIR")) / "tools" / "cli" / "ravonde-cli")
            .string();
    std::vector<std::string> args = {cli,      "import", file.string(), "--library", folder,
                                     "--user", "7"};
    std::vector<char*> argv;
    for (std::string& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    int out[2];
    ASSERT_EQ(pipe(out), 0);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, out[1], 2);
    posix_spawn_file_actions_addclose(&actions, out[0]);
    ASSERT_EQ(posix_spawn(&pid, cli.c_str(), &actions, nullptr, argv.data(), environ), 0);
    posix_spawn_file_actions_destroy(&actions);
    close(out[1]);
    output = fdopen(out[0], "r");
  }

  // The next "import done/total" line; false at the end of the output.
  bool NextProgress(int& done, int& total) {
    char line[256];
    while (std::fgets(line, sizeof line, output) != nullptr) {
      if (std::sscanf(line, "import %d/%d", &done, &total) == 2) return true;
    }
    return false;
  }

  int Wait() {
    int status = 0;
    EXPECT_EQ(waitpid(pid, &status, 0), pid);
    std::fclose(output);
    output = nullptr;
    return status;
  }

  ~CliImport() {
    if (output != nullptr) {
      kill(pid, SIGKILL);
      Wait();
    }
  }
};

class CouponImportTest : public ::testing::Test {
 protected:
  // Runs an import to its end: its completion, or a crash report when it has none.
  void RunImport(TGoodCoupons& library, const std::filesystem::path& file) {
    library.OnImportWork = [this](TGoodCoupons&, int64_t done, int64_t total) {
      progress.push_back({done, total});
    };
    library.OnImportComplete = [this](TGoodCoupons&) { ++completions; };
    ASSERT_TRUE(ImportCouponList(library, file.string()));
    ASSERT_TRUE(ui.dispatcher.PumpUntil([&] { return !library.Importing(); }, 60000));
  }

  std::string Library() const { return dir.folder() + "7.cdb"; }

  testing::TempDir dir;
  testing::TestUi ui;
  testing::RecordingPresenters& presenters = ui.presenters;
  std::vector<std::pair<int64_t, int64_t>> progress;
  int completions = 0;
};

TEST_F(CouponImportTest, StoresEveryRowAsTheExportSaysUpToTheFirstEmptyId) {
  ExportOptions options;
  options.rows = 1000;
  options.edgeCases = true;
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
  EXPECT_EQ(progress.front(), std::make_pair(int64_t{0}, int64_t{1000}));
  EXPECT_EQ(progress.back(), std::make_pair(int64_t{500}, int64_t{1000}));
  EXPECT_GE(library.LastUpdate(), before - 1.0 / 86400);
  // The cursor shows the new library: 500 rows read, one of them a repeated id.
  EXPECT_EQ(library.CursorSize(), 499u);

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
    EXPECT_EQ(rows.ColumnText(2), Utf8ToAnsiText(want["image"].get<std::string>())) << at;
    EXPECT_EQ(rows.ColumnText(3), want["class"].get<std::string>()) << at;
    EXPECT_EQ(rows.ColumnText(4), Utf8ToAnsiText(want["link"].get<std::string>())) << at;
    for (int column : {5, 6}) {
      const auto& value = want[column == 5 ? "price" : "rate"];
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
  EXPECT_EQ(rows.Step(), SQLITE_DONE);
  EXPECT_EQ(n, 499u);

  // Spot checks of the edge rows against the import's rules, apart from the generator's.
  TGoodCoupon quoted;
  library.GetById(expect["rows"][2]["id"].get<int64_t>(), quoted);
  EXPECT_EQ(quoted.title, Ansi("他说\"好\"，it's 女士的 O'Neil \"特价\""));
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
        row += (rows.ColumnIsNull(column) ? "NULL" : rows.ColumnText(column)) + "|";
      }
      stored.push_back(row);
    }
    libraries.push_back(std::move(stored));
  }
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
  std::string truncated = testing::ReadFileBytes(dir.path() / "good.xls").substr(0, 3000);
  testing::WriteFileBytes(dir.path() / "truncated.xls", truncated);

  TGoodCoupons library(ui.context, 7, dir.folder());
  RunImport(library, dir.path() / "good.xls");
  ASSERT_EQ(library.CursorSize(), 40u);
  const std::string lastUpdate = library.GetConfig("lastUpdate");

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
  library.OnImportComplete = [&](TGoodCoupons&) { ++completions; };
  ASSERT_TRUE(ImportCouponList(library, (dir.path() / "export.xls").string()));
  // The user-interface thread queries the shared connection while the worker inserts.
  ASSERT_TRUE(ui.dispatcher.PumpUntil(
      [&] {
        if (library.Importing()) {
          EXPECT_TRUE(library.Search(Ansi("号")));
          TGoodCoupon coupon;
          library.GetById(42, coupon);
          ++searches;
        }
        return !library.Importing();
      },
      60000));
  EXPECT_GT(searches, 10u);
  EXPECT_EQ(completions, 1);
  EXPECT_EQ(library.CursorSize(), 3000u);
  TGoodCoupon old;
  library.GetById(42, old);
  EXPECT_EQ(old.id, 0);  // the old table is gone after the import
}

TEST_F(CouponImportTest, AnImportKilledMidwayLeavesThePreviousLibrary) {
  ExportOptions options;
  options.rows = 30000;
  GenerateCouponExport(dir.path() / "export.xls", options);
  testing::WriteCouponsTable(Library(), {{42, "旧的", "旧", 1, 0, 0, 1, 0, "u", "i"},
                                         {43, "也是旧的", "旧", 2, 0, 0, 1, 0, "u", "i"}});
  {
    TGoodCoupons before(ui.context, 7, dir.folder());
    before.SetConfig("lastUpdate", "1700000000");
  }

  // The command-line tool imports in a process of its own, which dies halfway.
  CliImport child;
  ASSERT_NO_FATAL_FAILURE(child.Start(dir.path() / "export.xls", dir.folder()));
  // On a pipe the tool reports once a second: killed a moment after its first report (the row
  // count), it is amid its rows.
  int done = 0, total = 0;
  ASSERT_TRUE(child.NextProgress(done, total));
  std::this_thread::sleep_for(std::chrono::milliseconds(100));
  kill(child.pid, SIGKILL);
  ASSERT_TRUE(WIFSIGNALED(child.Wait())) << "the import ended before it could be killed";

  TGoodCoupons after(ui.context, 7, dir.folder());
  EXPECT_EQ(after.CursorSize(), 2u);
  TGoodCoupon old;
  after.GetById(43, old);
  EXPECT_EQ(old.title, Ansi("也是旧的"));
  EXPECT_EQ(after.GetConfig("lastUpdate"), "1700000000");
  SqliteConnection db;
  ASSERT_TRUE(db.Open(Library()));
  SqliteStatement check(db, "pragma integrity_check");
  ASSERT_EQ(check.Step(), SQLITE_ROW);
  EXPECT_EQ(check.ColumnText(0), "ok");
}

// On a pipe (a log, another program) the tool reports at most once a second, and its last line
// is exact: not a line per row.
TEST_F(CouponImportTest, TheToolsProgressOnAPipeIsBounded) {
  ExportOptions options;
  options.rows = 20000;
  GenerateCouponExport(dir.path() / "export.xls", options);
  CliImport child;
  const auto start = std::chrono::steady_clock::now();
  ASSERT_NO_FATAL_FAILURE(child.Start(dir.path() / "export.xls", dir.folder()));
  int lines = 0, done = 0, total = 0;
  while (child.NextProgress(done, total)) ++lines;
  const auto seconds =
      std::chrono::duration_cast<std::chrono::seconds>(std::chrono::steady_clock::now() - start);
  ASSERT_EQ(child.Wait(), 0);
  EXPECT_EQ(done, 20000);
  EXPECT_EQ(total, 20000);
  // The first line, one a second, the last.
  EXPECT_LE(lines, seconds.count() + 2) << lines << " lines in " << seconds.count() << " s";
}

// Killed at points spread over the time from its last row to its end, an import leaves either the
// old rows with the old date or the new rows with a new date: never the new rows with the old one.
TEST_F(CouponImportTest, RowsAndTheirDateAreCommittedTogether) {
  ExportOptions options;
  options.rows = 300;
  GenerateCouponExport(dir.path() / "export.xls", options);
  auto restoreOldLibrary = [&] {
    testing::WriteCouponsTable(Library(), {{42, "旧的", "旧", 1, 0, 0, 1, 0, "u", "i"}});
    TGoodCoupons before(ui.context, 7, dir.folder());
    before.SetConfig("lastUpdate", "1700000000");
  };
  // Starts an import and returns once its last row is in; false when it ended before.
  auto startUntilLastRow = [&](CliImport& child) {
    child.Start(dir.path() / "export.xls", dir.folder());
    int done = 0, total = -1;
    while (done != total && child.NextProgress(done, total)) {
    }
    return done == total;
  };

  // How long the import runs after its last row: the kills below are spread over that time.
  restoreOldLibrary();
  auto tail = std::chrono::steady_clock::duration::zero();
  {
    CliImport child;
    ASSERT_TRUE(startUntilLastRow(child));
    auto lastRow = std::chrono::steady_clock::now();
    ASSERT_EQ(child.Wait(), 0);
    tail = std::chrono::steady_clock::now() - lastRow;
  }

  constexpr int kAttempts = 40;
  int killedBefore = 0, killedAfter = 0;
  for (int attempt = 0; attempt < kAttempts; ++attempt) {
    restoreOldLibrary();
    CliImport child;
    ASSERT_TRUE(startUntilLastRow(child)) << attempt;
    std::this_thread::sleep_for(tail * attempt / (kAttempts - 10));
    kill(child.pid, SIGKILL);
    const int status = child.Wait();

    TGoodCoupons after(ui.context, 7, dir.folder());
    const std::string date = after.GetConfig("lastUpdate");
    if (date == "1700000000") {
      EXPECT_EQ(after.CursorSize(), 1u) << "new rows with the old date, attempt " << attempt;
      ++killedBefore;
    } else {
      EXPECT_EQ(after.CursorSize(), 300u) << attempt;
      EXPECT_GT(TextToInt64(date), 1700000000) << attempt;
      if (WIFSIGNALED(status)) ++killedAfter;
    }
  }
  RecordProperty("killedBefore", killedBefore);
  RecordProperty("killedAfter", killedAfter);
}

}  // namespace
}  // namespace ravonde
