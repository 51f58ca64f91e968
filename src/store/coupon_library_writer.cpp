/*
 * Rebuilds table coupons inside one transaction on the library's own connection. BeginReplace
 * swaps the table and prepares the insert, Insert runs it once per row, and Commit adds the config
 * entries and makes it all permanent, while Rollback undoes it. The flag replacing_ keeps the
 * library from reopening the connection meanwhile, and databaseLock_ is held for one step at a
 * time, so that searches can run in between.
 */
#include "store/coupon_library_writer.h"

#include <mutex>
#include <type_traits>

#include "base/codepage.h"
#include "base/date_time.h"
#include "store/good_coupons.h"
#include "store/sqlite_connection.h"

namespace ravonde {
namespace {

constexpr const char* kInsertCoupon =
    "insert into coupons(id,title,image,class,link,price,rate,tmall,couponId,couponSurplus,"
    "couponPrice,couponMinPrice,start,expires,couponURL,URL) "
    "values(?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?)";

// A missing value is stored as NULL, so that it stays distinct from a real 0.
template <typename Number>
void BindOptional(SqliteStatement& insert, int index, std::optional<Number> value) {
  if (!value) {
    insert.BindNull(index);
  } else if constexpr (std::is_integral_v<Number>) {
    insert.BindInt64(index, *value);
  } else {
    insert.BindDouble(index, *value);
  }
}

}  // namespace

TCouponLibraryWriter::TCouponLibraryWriter(TGoodCoupons& library) : library_(library) {}

TCouponLibraryWriter::~TCouponLibraryWriter() {
  Rollback();
}

void TCouponLibraryWriter::KeepFailure() {
  error_ = library_.database_.LastError();
  errorCode_ = library_.database_.LastErrorCode();
}

TCouponLibraryWriter::Start TCouponLibraryWriter::BeginReplace() {
  SqliteConnection& db = library_.database_;
  std::lock_guard lock(library_.databaseLock_);
  // Set before begin is tried, so that Rollback clears both flags even when begin fails.
  open_ = true;
  library_.replacing_ = true;
  Start start = Start::kStarted;
  if (!db.Exec("begin immediate") ||
      (db.TableExists("coupons") && !db.Exec("drop table coupons"))) {
    start = Start::kOldTableKept;
  } else if (!db.Exec(kCreateCouponsTable)) {
    start = Start::kNoNewTable;
  } else {
    // Prepared only now: the insert does not compile until the new table exists.
    insert_ = std::make_unique<SqliteStatement>(db, kInsertCoupon);
    if (!insert_->ok()) start = Start::kNoNewTable;
  }
  if (start != Start::kStarted) {
    KeepFailure();
    insert_.reset();
  }
  return start;
}

bool TCouponLibraryWriter::Insert(const CouponRecord& row) {
  if (!insert_) return false;
  // Title and class are kept as UTF-8, the other texts as ANSI, as the readers expect them.
  SqliteStatement& insert = *insert_;
  insert.BindInt64(1, row.id);
  insert.BindText(2, row.title);
  insert.BindText(3, Utf8ToAnsiText(row.image));
  insert.BindText(4, row.class_);
  insert.BindText(5, Utf8ToAnsiText(row.link));
  BindOptional(insert, 6, row.price);
  BindOptional(insert, 7, row.rate);
  insert.BindInt64(8, row.tmall ? 1 : 0);
  insert.BindText(9, Utf8ToAnsiText(row.couponId));
  BindOptional(insert, 10, row.couponSurplus);
  insert.BindDouble(11, row.couponPrice);
  insert.BindDouble(12, row.couponMinPrice);
  insert.BindInt64(13, row.start);
  insert.BindInt64(14, row.expires);
  insert.BindText(15, Utf8ToAnsiText(row.couponURL));
  insert.BindText(16, Utf8ToAnsiText(row.URL));
  std::lock_guard lock(library_.databaseLock_);
  const int rc = insert.Step();
  const bool stored = rc == SQLITE_DONE || IsConstraintFailure(rc);
  // The failure is read before Reset, which is a further call on the same connection.
  if (!stored) KeepFailure();
  insert.Reset();
  return stored;
}

bool TCouponLibraryWriter::Commit(const std::vector<std::pair<std::string, std::string>>& config) {
  bool committed;
  {
    std::lock_guard lock(library_.databaseLock_);
    insert_.reset();
    // SQLite ends a transaction by itself after some failures: then there is nothing to commit.
    committed = open_ && !library_.database_.InAutocommit();
  }
  // SetConfig takes databaseLock_ itself and the mutex is not recursive, so the block above has to
  // release it first. Without an open transaction these writes would take effect one by one and
  // give the old rows a new date.
  committed =
      committed && library_.SetConfig("lastUpdate", std::to_string(ToUnixSeconds(NowLocal())));
  for (const auto& [name, value] : config) committed = committed && library_.SetConfig(name, value);
  std::lock_guard lock(library_.databaseLock_);
  if (committed) committed = library_.database_.Exec("commit");
  if (!committed) {
    KeepFailure();
    return false;
  }
  // Reached only after a successful commit; otherwise open_ stays true and Rollback or the
  // destructor ends the transaction.
  open_ = false;
  library_.replacing_ = false;
  return true;
}

void TCouponLibraryWriter::Rollback() {
  if (!open_) return;
  std::lock_guard lock(library_.databaseLock_);
  insert_.reset();
  library_.database_.Exec("rollback");
  open_ = false;
  library_.replacing_ = false;
}

}  // namespace ravonde
