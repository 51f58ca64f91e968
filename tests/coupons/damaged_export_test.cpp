#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "base/codepage.h"
#include "coupon_fixtures.h"
#include "coupons/coupon_import.h"
#include "coupons/xls_row_stream.h"
#include "platform/confined_process.h"
#include "store/good_coupons.h"
#include "support/temp_dir.h"
#include "xlsx_fixtures.h"

namespace ravonde {
namespace {

using testing::ExportOptions;

// Imports into a library of 40 good rows with the reader settings a case needs.
class DamagedExportTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ExportOptions options;
    options.rows = 40;
    GenerateCouponExport(dir.path() / "good.xls", options);
    RunImport(dir.path() / "good.xls");
    ASSERT_EQ(library.CursorSize(), 40u);
    lastUpdate = library.GetConfig("lastUpdate");
    presenters.boxes.clear();
    completions = 0;
  }

  void RunImport(const std::filesystem::path& file,
                 CouponImportTrigger trigger = CouponImportTrigger::kManual) {
    importer.OnImportWork = [this](TCouponImporter&, int64_t done, int64_t total) {
      progress.push_back({done, total});
    };
    importer.OnImportComplete = [this](TCouponImporter&) { ++completions; };
    ASSERT_TRUE(importer.Import(file.string(), trigger, reader));
    ASSERT_TRUE(ui.dispatcher.PumpUntil([&] { return !importer.Importing(); }, 60000));
  }

  // A stand-in for the reader: a script that gets the file and the sheet.
  std::string Script(const std::string& name, const std::string& text) {
    std::filesystem::path file = dir.path() / name;
    testing::WriteFileBytes(file, text);
    std::filesystem::permissions(file, std::filesystem::perms::owner_all);
    return file.string();
  }

  // The first `rows` of a sheet of `total` rows, as the reader sends them.
  std::string Frames(int rows, int total) {
    std::string bytes = EncodeXlsRowCount(total);
    for (int i = 0; i < rows; ++i) {
      XlsRow row(kXlsStreamColumns, XlsCell{});
      row[0] = XlsCell{XlsCell::Kind::kNumber, 1000.0 + i};
      bytes += EncodeXlsRow(row);
    }
    return bytes;
  }

  void ExpectDamagedAndKept(const std::string& name) {
    EXPECT_TRUE(presenters.crashes.empty()) << name;
    // After the box of the report to the service, which is not there.
    ASSERT_FALSE(presenters.boxes.empty()) << name;
    EXPECT_EQ(presenters.boxes.back(), Ansi(kCouponListDamaged)) << name;
    EXPECT_EQ(completions, 1) << name;
    EXPECT_EQ(library.GetConfig("lastUpdate"), lastUpdate) << name;
    EXPECT_TRUE(library.Search("")) << name;
    EXPECT_EQ(library.CursorSize(), 40u) << name;
  }

  testing::TempDir dir;
  testing::TestUi ui;
  testing::RecordingPresenters& presenters = ui.presenters;
  TGoodCoupons library{ui.context, 7, dir.folder()};
  TCouponImporter importer{library};
  // How the imports of the test run the reader.
  CouponReaderSettings reader = DefaultCouponReaderSettings();
  std::string lastUpdate;
  std::vector<std::pair<int64_t, int64_t>> progress;
  int completions = 0;
};

// A copy of the export whose sheet claims 65536 rows of 256 columns: the reader's library
// allocates them all when it opens the file.
void WriteHugeSheet(const std::filesystem::path& from, const std::filesystem::path& to) {
  std::string bytes = testing::ReadFileBytes(from);
  const std::string dimensions("\x00\x02\x0e\x00", 4);
  size_t at = bytes.find(dimensions);
  ASSERT_NE(at, std::string::npos);
  const std::string huge("\x00\x00\x00\x00\x00\x00\x01\x00\x00\x00\x00\x01", 12);
  bytes.replace(at + 4, huge.size(), huge);
  testing::WriteFileBytes(to, bytes);
}

TEST_F(DamagedExportTest, AReaderThatCrashesOrHitsALimitFailsTheImportOnly) {
  testing::WriteFileBytes(dir.path() / "rows", Frames(10, 40));
  testing::WriteFileBytes(dir.path() / "all-rows", Frames(40, 40) + EncodeXlsEnd());
  WriteHugeSheet(dir.path() / "good.xls", dir.path() / "huge.xls");
  const std::string rows = (dir.path() / "rows").string();
  struct Case {
    const char* name;
    std::string script;  // empty: the real reader
    bool streamsRows;    // sends the first rows before it fails
    std::function<void(CouponReaderSettings&)> limit;
    const char* file = "good.xls";
  } cases[] = {
      {"crash midway", Script("crash", "#!/bin/sh\ncat '" + rows + "'\nkill -SEGV $$\n"), true, {}},
      {"killed midway",
       Script("killed", "#!/bin/sh\ncat '" + rows + "'\nkill -KILL $$\n"),
       true,
       {}},
      {"stops without the end mark", Script("stops", "#!/bin/sh\ncat '" + rows + "'\n"), true, {}},
      {"fails after the last row",
       Script("fails", "#!/bin/sh\ncat '" + (dir.path() / "all-rows").string() + "'\nexit 3\n"),
       true,
       {}},
      {"garbage", Script("garbage", "#!/bin/sh\nprintf 'R\\377\\377\\377\\377'\n"), false, {}},
      {"silent", Script("silent", "#!/bin/sh\ncat '" + rows + "'\nexec sleep 30\n"), true,
       [](CouponReaderSettings& s) { s.idleTimeoutMs = 300; }},
      {"endless loop", Script("loop", "#!/bin/sh\nwhile :; do :; done\n"), false,
       [](CouponReaderSettings& s) { s.limits.cpuSeconds = 1; }},
      {"out of memory", "", false,
       [](CouponReaderSettings& s) { s.limits.memoryBytes = 128 << 20; }, "huge.xls"},
  };
  for (const Case& c : cases) {
    CouponReaderSettings settings = DefaultCouponReaderSettings();
    if (!c.script.empty()) settings.program = c.script;
    if (c.limit) c.limit(settings);
    reader = settings;
    presenters.boxes.clear();
    completions = 0;
    progress.clear();
    RunImport(dir.path() / c.file);
    ExpectDamagedAndKept(c.name);
    if (c.streamsRows) {
      ASSERT_FALSE(progress.empty()) << c.name;  // the rows streamed before the failure count
      EXPECT_EQ(progress.back().second, 40) << c.name;
    }
  }
  // The huge sheet reads fine with the memory it needs: the limit made the difference.
  reader = DefaultCouponReaderSettings();
  presenters.boxes.clear();
  RunImport(dir.path() / "huge.xls");
  EXPECT_TRUE(presenters.boxes.empty());
  EXPECT_EQ(library.CursorSize(), 40u);
  EXPECT_NE(library.GetConfig("lastUpdate"), "0");
}

// Exports on which FreeXL 1.0.6 itself dies of SIGSEGV (a bare freexl_open crashes on each),
// found by fuzzing the spreadsheet reader: the real reader crashes, the import only fails, and
// the daily update knows the download for damaged.
TEST_F(DamagedExportTest, ExportsThatCrashTheSpreadsheetLibraryFailTheImportOnly) {
  const std::filesystem::path folder = testing::SourceDir() / "tests/coupons/damaged_exports";
  for (const char* name : {"freexl_segv_1.xls", "freexl_segv_2.xls"}) {
    presenters.boxes.clear();
    completions = 0;
    RunImport(folder / name, CouponImportTrigger::kAutomatic);
    ExpectDamagedAndKept(name);
    EXPECT_TRUE(CouponExportKnownDamaged(library, (folder / name).string())) << name;
  }
}

// Workbooks that are damaged or made to exhaust the reader: each is refused, never unpacked
// whole, and the previous library stays.
TEST_F(DamagedExportTest, HostileOrDamagedXlsxWorkbooksFailTheImportOnly) {
  testing::WorkbookContent book;
  book.rows =
      "<row r=\"1\"><c r=\"A1\" t=\"s\"><v>0</v></c></row>"
      "<row r=\"2\"><c r=\"A2\"><v>77</v></c><c r=\"N2\" t=\"s\"><v>1</v></c>"
      "<c r=\"R2\" t=\"s\"><v>2</v></c></row>";
  book.sharedStrings = "<si><t>id</t></si><si><t>天猫</t></si><si><t>满10元减2元</t></si>";
  // The small workbook itself imports.
  testing::WriteXlsx(dir.path() / "small.xlsx", testing::WorkbookParts(book));

  // Far beyond the reader's 512 MiB for a sheet, in a file of a few hundred KiB.
  testing::WriteZipBomb(dir.path() / "zip-bomb.xlsx", 600ull << 20);
  ASSERT_LT(std::filesystem::file_size(dir.path() / "zip-bomb.xlsx"), 2u << 20);

  testing::XlsxParts deep = testing::WorkbookParts(book);
  std::string nesting;
  for (int i = 0; i < 100000; ++i) nesting += "<x>";
  deep["xl/worksheets/data.xml"].insert(deep["xl/worksheets/data.xml"].find("</sheetData>"),
                                        nesting);
  testing::WriteXlsx(dir.path() / "deep.xlsx", deep);

  testing::XlsxParts laughs = testing::WorkbookParts(book);
  std::string entities = "<!DOCTYPE sst [<!ENTITY l0 \"lol\">";
  for (int i = 1; i < 10; ++i) {
    entities += "<!ENTITY l" + std::to_string(i) + " \"";
    for (int j = 0; j < 10; ++j) entities += "&l" + std::to_string(i - 1) + ";";
    entities += "\">";
  }
  laughs["xl/sharedStrings.xml"] = entities + "]><sst><si><t>&l9;</t></si></sst>";
  testing::WriteXlsx(dir.path() / "laughs.xlsx", laughs);

  const std::string zip = testing::ZipOf(testing::WorkbookParts(book));
  testing::WriteFileBytes(dir.path() / "truncated.xlsx", zip.substr(0, zip.size() * 2 / 3));

  book.withSharedStrings = false;
  testing::WriteXlsx(dir.path() / "no-strings.xlsx", testing::WorkbookParts(book));

  RunImport(dir.path() / "small.xlsx");
  ASSERT_TRUE(presenters.boxes.empty());
  ASSERT_EQ(library.CursorSize(), 1u);
  TGoodCoupon coupon;
  library.GetById(77, coupon);
  EXPECT_TRUE(coupon.tmall);
  EXPECT_EQ(coupon.couponMinPrice.ToDouble(), 10);
  // The previous library again, the one each case below must keep.
  RunImport(dir.path() / "good.xls");
  lastUpdate = library.GetConfig("lastUpdate");

  for (const char* name :
       {"zip-bomb.xlsx", "deep.xlsx", "laughs.xlsx", "truncated.xlsx", "no-strings.xlsx"}) {
    presenters.boxes.clear();
    completions = 0;
    RunImport(dir.path() / name);
    ExpectDamagedAndKept(name);
  }
}

// The reader says why it refuses a file: what reaches the system log with the damaged list.
TEST_F(DamagedExportTest, TheReaderTellsWhyItRefusesAFile) {
  testing::WriteFileBytes(dir.path() / "text.xls", "id,title\n1,not a spreadsheet\n");
  testing::WriteZipBomb(dir.path() / "bomb.xlsx", 600ull << 20);
  struct {
    const char* file;
    const char* reason;
  } cases[] = {
      {"text.xls", "not a spreadsheet"},
      {"missing.xlsx", "does not exist"},
      {"bomb.xlsx", "unpacks to more than 512 MiB"},
  };
  for (const auto& c : cases) {
    ConfinedProcess process;
    CouponReaderSettings settings = DefaultCouponReaderSettings();
    ASSERT_TRUE(process.Start({settings.program, (dir.path() / c.file).string(), kCouponSheet},
                              settings.limits));
    XlsRowStreamReader rows([&](char* buffer, size_t n) { return process.Read(buffer, n, 60000); });
    EXPECT_EQ(rows.Next(), XlsRowStreamReader::Item::kFailure) << c.file;
    EXPECT_NE(rows.Reason().find(c.reason), std::string::npos) << c.file << ": " << rows.Reason();
    ChildExit exit = process.Wait();
    EXPECT_TRUE(exit.exited && exit.code == 1) << c.file;
  }
}

TEST_F(DamagedExportTest, TheDailyUpdateDoesNotRetryTheSameDamagedDownload) {
  const std::string bytes = testing::ReadFileBytes(dir.path() / "good.xls").substr(0, 5000);
  // Each update downloads into a new file.
  for (const char* name : {"download-1", "download-2", "download-3"}) {
    testing::WriteFileBytes(dir.path() / name, bytes);
  }
  RunImport(dir.path() / "download-1", CouponImportTrigger::kAutomatic);
  ExpectDamagedAndKept("first");
  EXPECT_TRUE(CouponExportKnownDamaged(library, (dir.path() / "download-2").string()));

  presenters.boxes.clear();
  completions = 0;
  RunImport(dir.path() / "download-2", CouponImportTrigger::kAutomatic);
  EXPECT_TRUE(presenters.boxes.empty());
  EXPECT_EQ(completions, 1);  // the page leaves its updating state
  EXPECT_EQ(library.CursorSize(), 40u);

  // The user's own update tries again.
  completions = 0;
  RunImport(dir.path() / "download-3", CouponImportTrigger::kManual);
  ExpectDamagedAndKept("manual");

  // A new export imports, and the memory of the damaged one goes.
  ExportOptions options;
  options.rows = 30;
  options.seed = 7;
  GenerateCouponExport(dir.path() / "download-4", options);
  presenters.boxes.clear();
  RunImport(dir.path() / "download-4", CouponImportTrigger::kAutomatic);
  EXPECT_TRUE(presenters.boxes.empty());
  EXPECT_EQ(library.CursorSize(), 30u);
  EXPECT_FALSE(CouponExportKnownDamaged(library, (dir.path() / "download-1").string()));
}

// The reader may not reach the network, grow past its memory, write files or see the files the
// program has open (the library among them). A stand-in reader probes each and reports what it
// could do as the title of its one row.
TEST_F(DamagedExportTest, TheReaderRunsConfined) {
  const std::string probe = R"(#!/usr/bin/python3 -I
import os, socket, struct, sys
escaped = []
try:
    socket.socket(socket.AF_INET, socket.SOCK_STREAM)
    escaped.append("network")
except OSError:
    pass
try:
    block = bytearray(1 << 30)
    escaped.append("memory")
except MemoryError:
    pass
try:
    with open(sys.argv[1] + ".copy", "wb") as out:
        out.write(b"x")
    escaped.append("file")
except OSError:
    pass
inherited = [fd for fd in os.listdir("/proc/self/fd") if int(fd) > 3]
if inherited:
    escaped.append("descriptors")
title = (" ".join(escaped) or "confined").encode()
def frame(kind, payload):
    return kind + struct.pack("<I", len(payload)) + payload
row = b"\x01" + struct.pack("<d", 1.0) + b"\x02" + struct.pack("<I", len(title)) + title
row += b"\x00" * 20
out = sys.stdout.buffer
out.write(frame(b"N", struct.pack("<q", 1)) + frame(b"R", row) + frame(b"E", b""))
)";
  CouponReaderSettings settings = DefaultCouponReaderSettings();
  settings.program = Script("probe", probe);
  settings.limits.memoryBytes = 512 << 20;
  reader = settings;
  RunImport(dir.path() / "good.xls");
  EXPECT_TRUE(presenters.boxes.empty());
  ASSERT_EQ(library.CursorSize(), 1u);
  TGoodCoupon coupon;
  library.GetById(1, coupon);
  EXPECT_EQ(coupon.title, "confined");
  EXPECT_FALSE(std::filesystem::exists(dir.path() / "good.xls.copy") &&
               std::filesystem::file_size(dir.path() / "good.xls.copy") > 0);
}

}  // namespace
}  // namespace ravonde
