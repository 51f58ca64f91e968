#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "base/context.h"
#include "base/currency.h"
#include "base/date_time.h"
#include "store/sqlite_connection.h"

namespace ravonde {

// One product of the coupon library, a row of table coupons. Texts are ANSI; the readers fill
// only id, title, image, price, rate, tmall, couponPrice, couponMinPrice and URL.
struct TGoodCoupon {
  int64_t id = 0;
  std::string title{};
  std::string image{};
  std::string class_{};  // column "class"
  std::string link{};
  Currency price{};
  Currency rate{};  // percent
  bool tmall = false;
  std::string couponId{};
  int64_t couponSurplus = 0;
  Currency couponPrice{};
  Currency couponMinPrice{};  // 0: no minimum
  int64_t start = 0;          // local-time seconds
  int64_t expires = 0;
  std::string couponURL{};
  std::string URL{};
};

// The statement that creates table coupons; every import runs it.
inline constexpr const char* kCreateCouponsTable =
    "create table coupons(id INTEGER primary key,title text,image text,class text,link text,"
    "price REAL,rate REAL,tmall INTEGER,couponId text,couponSurplus INTEGER,couponPrice REAL,"
    "couponMinPrice REAL,start INTEGER,expires INTEGER,couponURL text,URL text)";

// The coupon library of one user: a SQLite file with the imported coupon list and the time of
// the last import, and one cursor over the current query's rows. Used on the user-interface
// thread; an import's writer (store/coupon_library_writer.h) shares the connection from its
// worker, one statement at a time.
class TGoodCoupons {
 public:
  // The library "<userId>.cdb" in `dataFolder` (a folder ending in "/"; the program's is
  // "Data/" in the program folder).
  TGoodCoupons(const Context& context, int64_t userId, const std::string& dataFolder);
  ~TGoodCoupons();
  TGoodCoupons(const TGoodCoupons&) = delete;
  TGoodCoupons& operator=(const TGoodCoupons&) = delete;

  // Runs `query` (rows of table coupons, with their id) with the bound `values` and makes its
  // result the cursor: the ids in the query's order, each row read when the cursor reaches it,
  // so that a search of the whole library holds no more than its ids. False, with the old
  // cursor kept, when table coupons does not exist or the query fails.
  bool Open(const std::string& query, const std::vector<std::string>& values = {});
  // The rows whose title or class contains any of the keywords (split at blanks, double quotes
  // keep blanks inside a keyword); all rows for no keywords. Any number of keywords.
  bool Search(const std::string& keywords);

  void First();
  bool Next();
  bool Eof();
  // The row under the cursor; false, with coupon untouched, past the end or when the row is no
  // longer there (an import replaced the library since the query).
  bool ReadCurrent(TGoodCoupon& coupon);
  // Fills `coupon` when exactly one row has this id (true); otherwise leaves it untouched.
  bool GetById(int64_t id, TGoodCoupon& coupon);
  // Number of rows in the cursor (0 without one).
  size_t CursorSize();

  std::string GetConfig(const std::string& name);
  // False when the database refused the value.
  bool SetConfig(const std::string& name, const std::string& value);
  // The time of the last completed import; 0 when "lastUpdate" is not a number.
  DateTime LastUpdate();

  // Holds one read transaction across many reads (ReadCurrent, GetById): each read alone takes
  // and drops the file's lock and checks its cache again.
  void BeginReading();
  void EndReading();

  // SQLite cannot use the file (damaged, cut short, not a database): searches find nothing and
  // the next import rebuilds it.
  bool FileDamaged();
  // Keeps the damaged file beside it as FileName() + ".bad" and starts a new, empty library in
  // its place. False, with the reason in error, when it cannot.
  bool SetAsideDamagedFile(std::string& error);
  // Lets go of the file, so that it can be moved; the next query opens it again.
  void Close();

  const std::string& FileName() const { return fileName_; }
  // Expires when this library is destroyed: a holder of a reference can tell whether it is
  // still this library (a new one may take the same address).
  std::weak_ptr<const void> Lifetime() const { return alive_; }
  const Context& context() const { return context_; }

  const int64_t UserId;

 private:
  // Writes on the shared connection, under its lock.
  friend class TCouponLibraryWriter;

  bool EnsureConnection();
  // Appends the ids of the rows `query` yields; the caller holds the lock.
  bool CollectIds(const std::string& query, const std::vector<std::string>& values,
                  std::vector<int64_t>& ids);
  // The cursor over the whole library that the constructor promised, made when first used.
  void CollectPendingCursor();
  // The prepared read of one row, kept for the connection it was made on.
  struct RowReader;
  void DropRowReader();

  const Context context_;
  const std::string fileName_;
  SqliteConnection database_;
  std::mutex databaseLock_;
  std::optional<std::vector<int64_t>> cursor_;
  size_t position_ = 0;
  bool wholeLibraryPending_ = false;
  // A writer's transaction is open on the connection: it is kept, and reads run inside it.
  std::atomic<bool> replacing_{false};
  std::unique_ptr<RowReader> rowReader_;
  std::shared_ptr<const void> alive_ = std::make_shared<int>(0);
};

// Splits search keywords at blanks; a part in double quotes may hold blanks ("" inside it is
// one quote). Parts empty after trimming are dropped.
std::vector<std::string> SplitKeywords(const std::string& keywords);

}  // namespace ravonde
