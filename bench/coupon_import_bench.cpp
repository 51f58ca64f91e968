// The coupon import in this process against its floor in this process, FreeXL reading the cells
// alone plus one prepared insert of the same rows in one transaction, on generated exports of
// three sizes (without the edge-case rows, so that both sides store the same rows). Ours is the
// whole import: its reader process, progress hand-overs and the reopening of the cursor. The
// stored ids and titles of both sides are compared. Cold is each side's first run, warm the
// median of the runs after it, the sides taking turns; ratios are ours / floor.
#include <sqlite3.h>

#include <cstdio>
#include <string>

#include "base/ui_dispatcher.h"
#include "coupon_bench_support.h"
#include "coupons/coupon_import.h"
#include "import_floor.h"
#include "store/good_coupons.h"
#include "support/test_context.h"

namespace {

using namespace coupon_bench;

// "id\ttitle\n" of every stored row, in id order.
std::string StoredRows(const fs::path& database) {
  sqlite3* db = nullptr;
  std::string rows;
  if (sqlite3_open_v2(database.c_str(), &db, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK) {
    sqlite3_stmt* query = nullptr;
    sqlite3_prepare_v2(db, "select id, title from coupons order by id", -1, &query, nullptr);
    while (query != nullptr && sqlite3_step(query) == SQLITE_ROW) {
      rows += std::to_string(sqlite3_column_int64(query, 0)) + "\t";
      if (auto title = sqlite3_column_text(query, 1)) rows += reinterpret_cast<const char*>(title);
      rows += "\n";
    }
    sqlite3_finalize(query);
  }
  sqlite3_close(db);
  return rows;
}

}  // namespace

int main() {
  ravonde::testing::TestContext test;
  ravonde::QueueDispatcher& ui = test.ui;
  std::printf("in-process, cold / warm (median of 3) ms, ratios ours / floor\n");
  bool allSame = true;
  for (int rows : {4095, 16383, 65535}) {
    fs::path xls = GeneratedExport(rows, false);
    fs::path work = BenchFolder() / ("import-" + std::to_string(getpid()));
    fs::create_directories(work);
    int run = 0;
    fs::path oursLast, floorLast;
    std::vector<Timing> t =
        Race({[&] {
                fs::path folder = work / ("ours-" + std::to_string(run++));
                fs::create_directories(folder);
                ravonde::TGoodCoupons library(test.context, 0, folder.string() + "/");
                ravonde::TCouponImporter importer(library);
                importer.Import(xls.string());
                ui.PumpUntil([&] { return !importer.Importing(); }, 600000);
                oursLast = library.FileName();
              },
              [&] {
                floorLast = work / ("floor-" + std::to_string(run++) + ".db");
                import_floor::FloorImport(xls.string(), floorLast.string());
              }},
             3);
    const std::string stored = StoredRows(oursLast);
    const bool same = !stored.empty() && stored == StoredRows(floorLast);
    allSame &= same;
    std::printf(
        "%6d rows  ours %8.1f / %8.1f  floor %8.1f / %8.1f  ratio %5.2f / %5.2f  "
        "same rows: %s\n",
        rows, t[0].cold, t[0].Warm(), t[1].cold, t[1].Warm(), t[0].cold / t[1].cold,
        t[0].Warm() / t[1].Warm(), same ? "yes" : "NO");
    std::error_code ignored;
    fs::remove_all(work, ignored);
  }
  return allSame ? 0 : 1;
}
