#include <gtest/gtest.h>

#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <thread>

#include "base/codepage.h"
#include "base/text_helpers.h"
#include "coupon_fixtures.h"
#include "store/good_coupons.h"
#include "store/sqlite_connection.h"
#include "support/temp_dir.h"

extern char** environ;

namespace ravonde {
namespace {

using testing::ExportOptions;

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

// Imports by the command-line tool, which runs in a process of its own and can be killed.
class CouponImportCliTest : public ::testing::Test {
 protected:
  std::string Library() const { return dir.folder() + "7.cdb"; }

  testing::TempDir dir;
  testing::TestUi ui;
};

TEST_F(CouponImportCliTest, AnImportKilledMidwayLeavesThePreviousLibrary) {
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
TEST_F(CouponImportCliTest, TheToolsProgressOnAPipeIsBounded) {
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
TEST_F(CouponImportCliTest, RowsAndTheirDateAreCommittedTogether) {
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
