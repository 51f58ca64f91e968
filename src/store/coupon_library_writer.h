#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace ravonde {

class SqliteStatement;
class TGoodCoupons;

// One product for the coupon library as the export gives it: texts are UTF-8, and a number the
// export leaves out or that cannot be read has no value. The writer stores each column in the
// library's own encoding.
struct CouponRecord {
  int64_t id = 0;
  std::string title{};
  std::string image{};
  std::string class_{};
  std::string link{};
  std::optional<double> price{};
  std::optional<double> rate{};  // percent
  bool tmall = false;
  std::string couponId{};
  std::optional<int64_t> couponSurplus{};
  double couponPrice = 0;
  double couponMinPrice = 0;  // 0: no minimum
  int64_t start = 0;          // local-time seconds; 0 unknown
  int64_t expires = 0;
  std::string couponURL{};
  std::string URL{};
};

// Replaces table coupons of a library, all or nothing. The old table goes in the transaction
// that fills the new one, on the library's own connection: until Commit the file keeps the
// previous library and its date, and the library's searches meanwhile run between the writer's
// statements. Used from one thread (the import's worker).
class TCouponLibraryWriter {
 public:
  enum class Start { kStarted, kOldTableKept, kNoNewTable };

  explicit TCouponLibraryWriter(TGoodCoupons& library);
  // Rolls back a replacement that was neither committed nor rolled back.
  ~TCouponLibraryWriter();
  TCouponLibraryWriter(const TCouponLibraryWriter&) = delete;
  TCouponLibraryWriter& operator=(const TCouponLibraryWriter&) = delete;

  // Begins the transaction, drops the old table and creates the new one, under one hold of the
  // connection, so that no search finds the library without its table. Anything but kStarted
  // leaves the failure in Error and ErrorCode; the caller rolls back.
  Start BeginReplace();
  // Stores a row. A row whose id is stored already is left out: the first row with an id wins.
  // False when the write failed (a full disk, an I/O error): SQLite may have ended the
  // transaction itself, so the caller rolls back.
  bool Insert(const CouponRecord& row);
  // Commits the rows together with the library's date of update (now) and the config entries
  // given: a process killed at any point leaves the new rows with their date or the old rows
  // with theirs. False, with the failure, when nothing was replaced; the caller rolls back.
  bool Commit(const std::vector<std::pair<std::string, std::string>>& config = {});
  // Ends the replacement without a change to the library.
  void Rollback();

  // The last failure: SQLite's message and its primary result code.
  const std::string& Error() const { return error_; }
  int ErrorCode() const { return errorCode_; }

 private:
  // The connection's last failure; the caller holds the library's lock.
  void KeepFailure();

  TGoodCoupons& library_;
  std::unique_ptr<SqliteStatement> insert_;
  bool open_ = false;
  std::string error_;
  int errorCode_ = 0;
};

}  // namespace ravonde
