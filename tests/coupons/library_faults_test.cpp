// An import that meets a full disk, a damaged library file or a missing reader keeps the user's
// library, tells him why and reports to the service; the program stays up.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <random>
#include <thread>

#include "base/codepage.h"
#include "coupon_fixtures.h"
#include "coupons/coupon_import.h"
#include "service/cipher.h"
#include "store/good_coupons.h"
#include "store/sqlite_connection.h"
#include "support/raw_http_capture.h"
#include "support/small_disk.h"
#include "support/temp_dir.h"

namespace ravonde {
namespace {

using testing::ExportOptions;

// The same key enciphers the service's canned reply, goes into the settings and deciphers the
// captured reports, so the three uses have to agree.
constexpr const char* kKey = "0123456789abcdef";

// Fixture for one user's library in a temporary folder, with a local HTTP capture standing in for
// the service. The constructor body runs once the members exist, so the service address is already
// known when it is copied into the settings, and it is there before a test builds a library from
// ui.context.
class LibraryFaultsTest : public ::testing::Test {
 protected:
  LibraryFaultsTest() {
    ui.settings.serviceHost = service.Address();
    ui.settings.serviceKey = kKey;
  }

  // Runs one import to its end on the calling thread by pumping the dispatcher. The ASSERT macros
  // return from this function alone, so after a fatal failure here the calling test still goes on
  // to its next line.
  void RunImport(TGoodCoupons& library, const std::filesystem::path& file,
                 CouponReaderSettings reader = DefaultCouponReaderSettings()) {
    TCouponImporter importer(library);
    importer.OnImportComplete = [this](TCouponImporter&) { ++completions; };
    ASSERT_TRUE(importer.Import(file.string(), CouponImportTrigger::kManual, reader));
    ASSERT_TRUE(ui.dispatcher.PumpUntil([&] { return !importer.Importing(); }, 120000));
    // The importer is destroyed on return, so its error text is copied out for the test to
    // compare.
    lastImportError = importer.LastImportError;
  }

  // The failed-step reports the service received, deciphered.
  std::vector<std::string> Reports() const {
    std::vector<std::string> reports;
    for (const std::string& request : service.Requests()) {
      // The space after the path is the one that precedes the HTTP version in the request line, so
      // a longer path that merely starts the same way does not match.
      if (request.find("/reportError ") == std::string::npos) continue;
      size_t body = request.find("\r\n\r\n");
      if (body == std::string::npos) continue;
      // The body starts after the four bytes of the blank-line separator. A body that cannot be
      // deciphered is still entered, as an empty string, so the number of reports stays right and
      // the text check fails instead.
      reports.push_back(DecryptText(request.substr(body + 4), kKey).value_or(""));
    }
    return reports;
  }

  // A library of `rows` old rows with a known date, in `folder`.
  static void WriteOldLibrary(const std::string& folder, int rows) {
    // `folder` has to end with a separator, because the file name is appended to it directly. The
    // 7 in that name matches the number the tests pass to TGoodCoupons.
    std::vector<testing::StoredCoupon> old;
    for (int i = 1; i <= rows; ++i) {
      old.push_back({i, "旧的商品 " + std::to_string(i), "旧", 10, 1, 0, 5, 0, "u", "i"});
    }
    testing::WriteCouponsTable(folder + "7.cdb", old);
    SqliteConnection db;
    ASSERT_TRUE(db.Open(folder + "7.cdb"));
    ASSERT_TRUE(
        db.Exec("create table if not exists config(cfg_name text primary key not null,"
                "cfg_value text not null)"));
    // A fixed date lets a test tell an untouched library from an updated one: after a failed
    // import the very same value must be read back.
    ASSERT_TRUE(db.Exec("insert or replace into config values('lastUpdate','1700000000')"));
  }

  testing::RawHttpCapture service{EncryptText(R"({"result":true})", kKey)};
  testing::TempDir dir;
  testing::TestUi ui;
  // A shorter name for the presenters inside `ui`; boxes and crashes recorded there are seen
  // through either.
  testing::RecordingPresenters& presenters = ui.presenters;
  // Adds up over imports. RunImport does not reset it, so a test that imports in a loop has to
  // zero it itself.
  int completions = 0;
  // Of the last RunImport.
  std::string lastImportError;
};

TEST_F(LibraryFaultsTest, AFullDiskRollsTheImportBackAndSaysSo) {
  testing::SmallDisk disk(dir.path() / "small", "1m");
  if (!disk.mounted()) GTEST_SKIP() << "mounting a tmpfs needs root";
  ExportOptions options;
  options.rows = 20000;  // several megabytes of library for a disk of one
  GenerateCouponExport(dir.path() / "export.xls", options);
  // The 50 old rows are written before the import and fit the disk, so it is the import's own
  // writing that runs out of space.
  WriteOldLibrary(disk.folder(), 50);

  {
    // The inner block closes this library before the same file is opened again below. The second
    // opening then shows what is on the disk, not what the first object still holds in memory.
    TGoodCoupons library(ui.context, 7, disk.folder());
    RunImport(library, dir.path() / "export.xls");
    EXPECT_TRUE(presenters.crashes.empty());
    EXPECT_EQ(completions, 1);
    const std::string told = Ansi("好单库没有更新：磁盘空间不足；原来的好单库保持不变。");
    EXPECT_EQ(lastImportError, told);
    // Fatal, because back() on an empty vector is undefined.
    ASSERT_FALSE(presenters.boxes.empty());
    EXPECT_EQ(presenters.boxes.back(), told);
    // The library must also stay usable in the same session: an empty search still finds the 50
    // old rows and none of the 20000 new ones.
    ASSERT_TRUE(library.Search(""));
    EXPECT_EQ(library.CursorSize(), 50u);
  }
  ASSERT_EQ(Reports().size(), 1u);
  EXPECT_NE(Reports()[0].find("[getNewData]"), std::string::npos) << Reports()[0];

  // Reopened, the file is the old library with its date: the daily update tries again.
  TGoodCoupons reopened(ui.context, 7, disk.folder());
  EXPECT_EQ(reopened.CursorSize(), 50u);
  EXPECT_EQ(reopened.GetConfig("lastUpdate"), "1700000000");
  EXPECT_FALSE(reopened.FileDamaged());
}

TEST_F(LibraryFaultsTest, ADamagedLibraryFileIsKeptAsideAndRebuilt) {
  ExportOptions options;
  options.rows = 300;
  GenerateCouponExport(dir.path() / "export.xls", options);
  // The lambdas capture nothing, which is what lets them convert to the plain function pointer
  // `damage`.
  struct Case {
    const char* name;
    void (*damage)(const std::filesystem::path& file);
  } cases[] = {
      {"cut short",
       [](const std::filesystem::path& file) {
         // Keeps two fifths of the file: 100000 bytes would become 40000. The beginning stays
         // intact and the pages after the cut are gone.
         std::filesystem::resize_file(file, std::filesystem::file_size(file) * 2 / 5);
       }},
      {"random bytes",
       [](const std::filesystem::path& file) {
         // The fixed seed gives the same bytes on every run, so a failure can be repeated.
         std::mt19937 random(7);
         std::string bytes(std::filesystem::file_size(file), '\0');
         for (char& c : bytes) c = static_cast<char>(random());
         testing::WriteFileBytes(file, bytes);
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Removes the copy set aside by the previous case, so the comparison at the end of the loop
    // can be met only by a file made in this pass. Removing a file that does not exist is no
    // error.
    std::filesystem::remove(dir.folder() + "7.cdb.bad");
    WriteOldLibrary(dir.folder(), 3000);
    c.damage(dir.folder() + "7.cdb");
    // Read before the library opens the file, since the import replaces it; the copy set aside
    // must equal these bytes exactly.
    const std::string damaged = testing::ReadFileBytes(dir.folder() + "7.cdb");
    // The fixture lives through both cases, so what the first one counted and showed is cleared
    // here.
    completions = 0;
    presenters.boxes.clear();

    TGoodCoupons library(ui.context, 7, dir.folder());
    // The damage is already known after opening, before an import runs, and a search fails instead
    // of giving an empty result.
    EXPECT_TRUE(library.FileDamaged());
    EXPECT_FALSE(library.Search(""));
    RunImport(library, dir.path() / "export.xls");
    EXPECT_TRUE(presenters.crashes.empty());
    // front() is evaluated only when the expectation fails, which is when there is a box to show.
    EXPECT_TRUE(presenters.boxes.empty()) << presenters.boxes.front();
    EXPECT_EQ(completions, 1);
    EXPECT_EQ(lastImportError, "");
    EXPECT_FALSE(library.FileDamaged());
    EXPECT_EQ(library.CursorSize(), 300u);
    EXPECT_NE(library.GetConfig("lastUpdate"), "0");
    EXPECT_EQ(testing::ReadFileBytes(dir.folder() + "7.cdb.bad"), damaged);
  }
}

TEST_F(LibraryFaultsTest, AMissingReaderIsAnInstallationFault) {
  ExportOptions options;
  options.rows = 10;
  GenerateCouponExport(dir.path() / "export.xls", options);
  WriteOldLibrary(dir.folder(), 5);
  CouponReaderSettings reader = DefaultCouponReaderSettings();
  // No file of this name is created in the temporary folder, so starting the reader has to fail
  // although the export itself is well formed.
  reader.program = dir.folder() + "no-such-reader";

  TGoodCoupons library(ui.context, 7, dir.folder());
  RunImport(library, dir.path() / "export.xls", reader);
  EXPECT_TRUE(presenters.crashes.empty());
  EXPECT_EQ(completions, 1);
  ASSERT_EQ(presenters.boxes.size(), 1u);
  // The message ends with the path that was tried. The next check makes sure the user is not told
  // that his list is damaged.
  EXPECT_EQ(presenters.boxes[0], Ansi(kCouponReaderMissing) + reader.program);
  EXPECT_NE(presenters.boxes[0], Ansi(kCouponListDamaged));
  EXPECT_EQ(library.CursorSize(), 5u);
  EXPECT_EQ(library.GetConfig("lastUpdate"), "1700000000");
}

TEST_F(LibraryFaultsTest, AnExportThatCannotBeOpenedIsReportedAndTheProgramStays) {
  // Comma-separated text under an .xls name: the reader is there and starts, but the content is no
  // spreadsheet.
  testing::WriteFileBytes(dir.path() / "text.xls", "id,title\n1,not a spreadsheet\n");
  WriteOldLibrary(dir.folder(), 5);
  TGoodCoupons library(ui.context, 7, dir.folder());
  RunImport(library, dir.path() / "text.xls");
  EXPECT_TRUE(presenters.crashes.empty());
  EXPECT_EQ(presenters.boxes, std::vector<std::string>{Ansi(kCouponListDamaged)});
  ASSERT_EQ(Reports().size(), 1u);
  EXPECT_NE(Reports()[0].find("[openXLS]"), std::string::npos) << Reports()[0];
  EXPECT_EQ(library.CursorSize(), 5u);
}

// The worker reports progress without waiting for the user-interface thread: a thread that is
// busy (here: not pumping at all) neither holds the rows up nor gets a report per row.
TEST_F(LibraryFaultsTest, ImportProgressDoesNotWaitForTheUserInterface) {
  ExportOptions options;
  options.rows = 5000;
  GenerateCouponExport(dir.path() / "export.xls", options);
  TGoodCoupons library(ui.context, 7, dir.folder());
  // Declared before the importer, whose callback holds a reference to it, so that it is destroyed
  // after the importer.
  std::vector<std::pair<int64_t, int64_t>> reports;
  TCouponImporter importer(library);
  importer.OnImportWork = [&](TCouponImporter&, int64_t done, int64_t total) {
    reports.push_back({done, total});
  };
  importer.OnImportComplete = [this](TCouponImporter&) { ++completions; };
  ASSERT_TRUE(importer.Import((dir.path() / "export.xls").string()));
  // The first report (the row count) is exact and waited for.
  ASSERT_TRUE(ui.dispatcher.PumpUntil([&] { return !reports.empty(); }, 60000));

  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  // Sleeps without pumping, so the count can reach 5000 only if the worker goes on by itself. The
  // deadline turns a worker that waits into a failed check instead of a hang.
  while (importer.ImportDone < 5000 && std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  EXPECT_EQ(importer.ImportDone, 5000) << "the rows waited for the user-interface thread";

  ASSERT_TRUE(ui.dispatcher.PumpUntil([&] { return !importer.Importing(); }, 60000));
  EXPECT_EQ(completions, 1);
  // Progress starts at 0 of 5000 and must finish at exactly 5000 of 5000, even though the reports
  // in between may be dropped.
  EXPECT_EQ(reports.front(), std::make_pair(int64_t{0}, int64_t{5000}));
  EXPECT_EQ(reports.back(), std::make_pair(int64_t{5000}, int64_t{5000}));
  // The first, one that was queued while nobody pumped, and the exact last.
  EXPECT_LE(reports.size(), 4u);
}

}  // namespace
}  // namespace ravonde
