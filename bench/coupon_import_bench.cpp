// The coupon import on the same generated 65,535-row export against two references: the floor,
// FreeXL reading the cells alone plus a plain SQLite insert of the same rows in one transaction;
// and Python's xlrd + sqlite3 doing the same. Ours is the whole import, its progress hand-overs
// and the reopening of the library's cursor included. Prints ratios; asserts nothing.
#include <freexl.h>
#include <sqlite3.h>

#include <cstdio>
#include <string>

#include "base/ui_dispatcher.h"
#include "coupon_bench_support.h"
#include "coupons/coupon_import.h"
#include "store/good_coupons.h"
#include "support/test_context.h"

namespace {

using namespace coupon_bench;

// FreeXL and a prepared insert, nothing else: the least an import of this file can cost.
void FloorImport(const fs::path& xls, const fs::path& database) {
  const void* handle = nullptr;
  if (freexl_open(xls.c_str(), &handle) != FREEXL_OK) throw std::runtime_error("freexl_open");
  freexl_select_active_worksheet(handle, 0);
  unsigned int rows = 0;
  unsigned short columns = 0;
  freexl_worksheet_dimensions(handle, &rows, &columns);
  sqlite3* db = nullptr;
  sqlite3_open(database.c_str(), &db);
  sqlite3_exec(db, "begin", nullptr, nullptr, nullptr);
  sqlite3_exec(db, ravonde::kCreateCouponsTable, nullptr, nullptr, nullptr);
  sqlite3_stmt* insert = nullptr;
  sqlite3_prepare_v2(db,
                     "insert into coupons(id,title,image,class,link,price,rate,tmall,couponId,"
                     "couponSurplus,couponPrice,couponMinPrice,start,expires,couponURL,URL) "
                     "values(?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?)",
                     -1, &insert, nullptr);
  static const int kCells[] = {0, 1, 2, 4, 5, 6, 8, 13, 14, 16, 17, 17, 18, 19, 20, 21};
  for (unsigned int row = 1; row < rows; ++row) {
    for (int i = 0; i < 16; ++i) {
      FreeXL_CellValue cell;
      freexl_get_cell_value(handle, row, static_cast<unsigned short>(kCells[i]), &cell);
      switch (cell.type) {
        case FREEXL_CELL_INT:
          sqlite3_bind_int64(insert, i + 1, cell.value.int_value);
          break;
        case FREEXL_CELL_DOUBLE:
          sqlite3_bind_double(insert, i + 1, cell.value.double_value);
          break;
        case FREEXL_CELL_NULL:
          sqlite3_bind_null(insert, i + 1);
          break;
        default:
          sqlite3_bind_text(insert, i + 1, cell.value.text_value, -1, SQLITE_TRANSIENT);
      }
    }
    sqlite3_step(insert);
    sqlite3_reset(insert);
  }
  sqlite3_finalize(insert);
  sqlite3_exec(db, "commit", nullptr, nullptr, nullptr);
  sqlite3_close(db);
  freexl_close(handle);
}

constexpr const char* kPythonImport = R"(
import sqlite3, sys, xlrd
book = xlrd.open_workbook(sys.argv[1])
sheet = next(s for s in book.sheets() if s.name.lower() == 'page1')
db = sqlite3.connect(sys.argv[2])
db.execute('create table coupons(id INTEGER primary key,title text,image text,class text,'
           'link text,price REAL,rate REAL,tmall INTEGER,couponId text,couponSurplus INTEGER,'
           'couponPrice REAL,couponMinPrice REAL,start INTEGER,expires INTEGER,couponURL text,'
           'URL text)')
cells = (0, 1, 2, 4, 5, 6, 8, 13, 14, 16, 17, 17, 18, 19, 20, 21)
rows = ([sheet.cell_value(r, c) for c in cells] for r in range(1, sheet.nrows))
db.executemany('insert or ignore into coupons values(?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?)', rows)
db.commit()
)";

}  // namespace

int main() {
  fs::path xls = LargeExport();
  fs::path work = BenchFolder() / ("import-" + std::to_string(getpid()));
  fs::create_directories(work);

  ravonde::testing::TestContext test;
  ravonde::QueueDispatcher& ui = test.ui;
  size_t imported = 0;
  int run = 0;
  double ours = BestMilliseconds(3, [&] {
    fs::path folder = work / ("ours-" + std::to_string(run++));
    fs::create_directories(folder);
    ravonde::TGoodCoupons library(test.context, 0, folder.string() + "/");
    ImportCouponList(library, xls.string());
    ui.PumpUntil([&] { return !library.Importing(); }, 600000);
    imported = library.CursorSize();
  });
  double floor = BestMilliseconds(3, [&] {
    fs::path database = work / ("floor-" + std::to_string(run++) + ".db");
    FloorImport(xls, database);
  });
  double python = BestMilliseconds(1, [&] {
    RunQuietly({"/usr/bin/python3", "-c", kPythonImport, xls.string(),
                (work / ("python-" + std::to_string(run++) + ".db")).string()});
  });
  std::error_code ignored;
  fs::remove_all(work, ignored);

  std::printf("coupon import of %s (%zu rows stored)\n", xls.filename().c_str(), imported);
  std::printf("  ours                 %9.1f ms\n", ours);
  std::printf("  FreeXL + SQLite floor %8.1f ms   ours / floor  = %.2f\n", floor, ours / floor);
  std::printf("  python xlrd + sqlite3 %8.1f ms   ours / python = %.2f\n", python, ours / python);
  return 0;
}
