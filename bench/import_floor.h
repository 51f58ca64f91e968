// The least an import of a coupon export can cost: FreeXL reading the cells of the first sheet
// and one prepared insert of the same 16 columns in one transaction, with no conversion.
#pragma once

#include <freexl.h>
#include <sqlite3.h>

#include <stdexcept>
#include <string>

#include "store/good_coupons.h"

namespace import_floor {

// The cells of the export that the import stores, in the order of the insert.
inline constexpr int kCells[] = {0, 1, 2, 4, 5, 6, 8, 13, 14, 16, 17, 17, 18, 19, 20, 21};

// Returns the number of data rows read.
inline unsigned FloorImport(const std::string& xls, const std::string& database) {
  const void* handle = nullptr;
  if (freexl_open(xls.c_str(), &handle) != FREEXL_OK) throw std::runtime_error("freexl_open");
  freexl_select_active_worksheet(handle, 0);
  unsigned int rows = 0;
  unsigned short columns = 0;
  freexl_worksheet_dimensions(handle, &rows, &columns);
  sqlite3* db = nullptr;
  if (sqlite3_open(database.c_str(), &db) != SQLITE_OK) throw std::runtime_error("sqlite3_open");
  sqlite3_exec(db, "begin", nullptr, nullptr, nullptr);
  sqlite3_exec(db, ravonde::kCreateCouponsTable, nullptr, nullptr, nullptr);
  sqlite3_stmt* insert = nullptr;
  sqlite3_prepare_v2(db,
                     "insert into coupons(id,title,image,class,link,price,rate,tmall,couponId,"
                     "couponSurplus,couponPrice,couponMinPrice,start,expires,couponURL,URL) "
                     "values(?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?)",
                     -1, &insert, nullptr);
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
  return rows > 0 ? rows - 1 : 0;
}

}  // namespace import_floor
