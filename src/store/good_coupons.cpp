#include "store/good_coupons.h"

#include <algorithm>
#include <charconv>
#include <filesystem>

#include "base/codepage.h"
#include "base/text_helpers.h"

namespace ravonde {
namespace {

// Two values per keyword; the OR chain also stays well below the limit on expression depth.
constexpr size_t kKeywordsPerQuery = 100;

bool IsBlank(char c) {
  return static_cast<unsigned char>(c) <= ' ';
}

// Column positions of the fields the readers fill; -1 for a column the query lacks.
struct CouponColumns {
  int id = -1, title = -1, image = -1, price = -1, rate = -1, tmall = -1, couponPrice = -1,
      couponMinPrice = -1, url = -1;

  explicit CouponColumns(const SqliteStatement& query) {
    for (int i = 0; i < query.ColumnCount(); ++i) {
      std::string name = query.ColumnName(i);
      for (char& c : name) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
      if (name == "id") id = i;
      if (name == "title") title = i;
      if (name == "image") image = i;
      if (name == "price") price = i;
      if (name == "rate") rate = i;
      if (name == "tmall") tmall = i;
      if (name == "couponprice") couponPrice = i;
      if (name == "couponminprice") couponMinPrice = i;
      if (name == "url") url = i;
    }
  }
};

std::string TextAt(const SqliteStatement& row, int column) {
  return column < 0 ? std::string() : row.ColumnText(column);
}

Currency AmountAt(const SqliteStatement& row, int column) {
  return column < 0 ? Currency{} : Currency::FromDouble(row.ColumnDouble(column));
}

TGoodCoupon ReadRow(const SqliteStatement& row, const CouponColumns& columns) {
  TGoodCoupon coupon;
  coupon.id = TextToInt64(TextAt(row, columns.id));
  coupon.title = Utf8ToAnsiText(TextAt(row, columns.title));
  coupon.image = TextAt(row, columns.image);
  coupon.price = AmountAt(row, columns.price);
  coupon.rate = AmountAt(row, columns.rate);
  coupon.tmall =
      columns.tmall >= 0 && !row.ColumnIsNull(columns.tmall) && row.ColumnInt64(columns.tmall) == 1;
  coupon.couponPrice = AmountAt(row, columns.couponPrice);
  coupon.couponMinPrice = AmountAt(row, columns.couponMinPrice);
  coupon.URL = TextAt(row, columns.url);
  return coupon;
}

}  // namespace

// A statement stays prepared until the connection it belongs to is closed or replaced; a closed
// connection lingers until its statements are gone, so the handle is never another's.
struct TGoodCoupons::RowReader {
  sqlite3* connection;
  SqliteStatement query;
  CouponColumns columns;

  explicit RowReader(const SqliteConnection& database)
      : connection(database.handle()),
        query(database, "select * from coupons where id=?"),
        columns(query) {}
};

void TGoodCoupons::DropRowReader() {
  rowReader_.reset();
}

std::vector<std::string> SplitKeywords(const std::string& keywords) {
  std::vector<std::string> parts;
  size_t i = 0;
  while (i < keywords.size()) {
    if (IsBlank(keywords[i])) {
      ++i;
      continue;
    }
    std::string part;
    if (keywords[i] == '"') {
      ++i;
      while (i < keywords.size()) {
        if (keywords[i] == '"') {
          if (i + 1 < keywords.size() && keywords[i + 1] == '"') {
            part += '"';
            i += 2;
            continue;
          }
          ++i;
          break;
        }
        part += keywords[i++];
      }
    } else {
      while (i < keywords.size() && !IsBlank(keywords[i])) part += keywords[i++];
    }
    part = Trim(part);
    if (!part.empty()) parts.push_back(part);
  }
  return parts;
}

TGoodCoupons::TGoodCoupons(const Context& context, int64_t userId, const std::string& dataFolder)
    : UserId(userId), context_(context), fileName_(dataFolder + std::to_string(userId) + ".cdb") {
  {
    std::lock_guard lock(databaseLock_);
    EnsureConnection();
  }
  // The cursor starts as the whole library; its ids are read when it is first used, as most
  // users of a library search it first.
  wholeLibraryPending_ = true;
}

void TGoodCoupons::CollectPendingCursor() {
  if (!wholeLibraryPending_) return;
  wholeLibraryPending_ = false;
  Search("");
}

TGoodCoupons::~TGoodCoupons() {
  DropRowReader();
}

bool TGoodCoupons::EnsureConnection() {
  // While a writer replaces the library its transaction lives on this connection: keep it.
  if (!replacing_ || !database_.IsOpen()) {
    DropRowReader();
    if (!database_.Open(fileName_)) return false;
  }
  if (database_.TableExists("config")) return true;
  if (!database_.Exec("create table config(cfg_name text primary key not null,"
                      "cfg_value text not null)")) {
    return false;
  }
  return database_.Exec("insert into config(cfg_name,cfg_value) values('lastUpdate','0')");
}

bool TGoodCoupons::FileDamaged() {
  std::lock_guard lock(databaseLock_);
  if (!database_.IsOpen() && !database_.Open(fileName_))
    return false;  // missing folder, not damage
  return database_.Damaged();
}

bool TGoodCoupons::SetAsideDamagedFile(std::string& error) {
  std::lock_guard lock(databaseLock_);
  DropRowReader();
  database_.Close();
  std::error_code failure;
  std::filesystem::rename(fileName_, fileName_ + ".bad", failure);
  // A journal left beside the damaged file would be played into the new one.
  std::error_code ignored;
  std::filesystem::rename(fileName_ + "-journal", fileName_ + ".bad-journal", ignored);
  if (failure) {
    error = failure.message();
    EnsureConnection();
    return false;
  }
  if (!EnsureConnection()) {
    error = database_.LastError();
    return false;
  }
  return true;
}

void TGoodCoupons::Close() {
  std::lock_guard lock(databaseLock_);
  DropRowReader();
  database_.Close();
}

void TGoodCoupons::BeginReading() {
  std::lock_guard lock(databaseLock_);
  database_.Exec("begin");
}

void TGoodCoupons::EndReading() {
  std::lock_guard lock(databaseLock_);
  database_.Exec("commit");
}

bool TGoodCoupons::Open(const std::string& query, const std::vector<std::string>& values) {
  std::vector<int64_t> ids;
  {
    std::lock_guard lock(databaseLock_);
    if (!EnsureConnection()) return false;
    if (!database_.TableExists("coupons")) return false;
    if (!CollectIds(query, values, ids)) return false;
  }
  cursor_ = std::move(ids);
  position_ = 0;
  wholeLibraryPending_ = false;
  return true;
}

bool TGoodCoupons::CollectIds(const std::string& query, const std::vector<std::string>& values,
                              std::vector<int64_t>& ids) {
  SqliteStatement statement(database_, query);
  if (!statement.ok()) return false;
  for (size_t i = 0; i < values.size(); ++i) {
    statement.BindText(static_cast<int>(i + 1), values[i]);
  }
  const int id = CouponColumns(statement).id;
  if (id < 0) return false;
  int rc;
  while ((rc = statement.Step()) == SQLITE_ROW) ids.push_back(statement.ColumnInt64(id));
  return rc == SQLITE_DONE;
}

bool TGoodCoupons::Search(const std::string& keywords) {
  std::vector<std::string> parts = SplitKeywords(keywords);
  // Only the ids: the rows are read as the cursor reaches them.
  if (parts.empty()) return Open("select id from coupons");
  // SQLite takes a bounded number of values per statement (32766 by default), so many keywords
  // are searched a batch at a time.
  std::vector<std::string> queries;
  std::vector<std::vector<std::string>> batches;
  for (size_t first = 0; first < parts.size(); first += kKeywordsPerQuery) {
    std::string query = "select id from coupons where ";
    std::vector<std::string> values;
    const size_t end = std::min(parts.size(), first + kKeywordsPerQuery);
    for (size_t i = first; i < end; ++i) {
      if (i > first) query += " or ";
      query += "title like ? or class like ?";
      std::string pattern = "%" + AnsiToUtf8Text(parts[i]) + "%";
      values.push_back(pattern);
      values.push_back(pattern);
    }
    queries.push_back(std::move(query));
    batches.push_back(std::move(values));
  }
  if (queries.size() == 1) return Open(queries[0], batches[0]);

  std::vector<int64_t> ids;
  {
    std::lock_guard lock(databaseLock_);
    if (!EnsureConnection()) return false;
    if (!database_.TableExists("coupons")) return false;
    // One read transaction, so that an import cannot land between two batches; a writer
    // already holds its own on this connection.
    const bool own = !replacing_ && database_.Exec("begin");
    bool ok = true;
    for (size_t i = 0; ok && i < queries.size(); ++i) ok = CollectIds(queries[i], batches[i], ids);
    if (own) database_.Exec("commit");
    if (!ok) return false;
  }
  // A single query scans the table in id order; the merged batches keep that order.
  std::sort(ids.begin(), ids.end());
  ids.erase(std::unique(ids.begin(), ids.end()), ids.end());
  cursor_ = std::move(ids);
  position_ = 0;
  wholeLibraryPending_ = false;
  return true;
}

void TGoodCoupons::First() {
  CollectPendingCursor();
  position_ = 0;
}

size_t TGoodCoupons::CursorSize() {
  CollectPendingCursor();
  return cursor_ ? cursor_->size() : 0;
}

bool TGoodCoupons::Next() {
  CollectPendingCursor();
  if (!cursor_ || position_ >= cursor_->size()) return false;
  ++position_;
  return true;
}

bool TGoodCoupons::Eof() {
  CollectPendingCursor();
  return !cursor_ || position_ >= cursor_->size();
}

bool TGoodCoupons::ReadCurrent(TGoodCoupon& coupon) {
  if (Eof()) return false;  // also collects a pending cursor
  const int64_t id = (*cursor_)[position_];
  return GetById(id, coupon);
}

bool TGoodCoupons::GetById(int64_t id, TGoodCoupon& coupon) {
  std::lock_guard lock(databaseLock_);
  if (!database_.IsOpen()) {
    DropRowReader();
    return false;
  }
  if (rowReader_ && rowReader_->connection != database_.handle()) DropRowReader();
  // Without the table the statement does not compile, and a kept one fails once it is dropped.
  if (!rowReader_) rowReader_ = std::make_unique<RowReader>(database_);
  if (!rowReader_->query.ok()) {
    DropRowReader();
    return false;
  }
  SqliteStatement& query = rowReader_->query;
  query.Reset();
  query.BindInt64(1, id);
  const bool found = query.Step() == SQLITE_ROW;
  TGoodCoupon row;
  if (found) row = ReadRow(query, rowReader_->columns);
  const bool single = found && query.Step() == SQLITE_DONE;  // not more than one row
  query.Reset();
  if (!single) return false;
  coupon = std::move(row);
  return true;
}

std::string TGoodCoupons::GetConfig(const std::string& name) {
  std::lock_guard lock(databaseLock_);
  SqliteStatement query(database_, "select cfg_value from config where cfg_name=?");
  if (!query.ok()) return {};
  query.BindText(1, name);
  return query.Step() == SQLITE_ROW ? query.ColumnText(0) : std::string();
}

bool TGoodCoupons::SetConfig(const std::string& name, const std::string& value) {
  std::lock_guard lock(databaseLock_);
  SqliteStatement update(database_, "update config set cfg_value=? where cfg_name=?");
  if (!update.ok()) return false;
  update.BindText(1, value);
  update.BindText(2, name);
  if (update.Step() != SQLITE_DONE) return false;
  if (sqlite3_changes(database_.handle()) > 0) return true;
  SqliteStatement insert(database_, "insert into config(cfg_name,cfg_value) values(?,?)");
  if (!insert.ok()) return false;
  insert.BindText(1, name);
  insert.BindText(2, value);
  return insert.Step() == SQLITE_DONE;
}

DateTime TGoodCoupons::LastUpdate() {
  std::string text(Trim(GetConfig("lastUpdate")));
  int64_t seconds = 0;
  auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), seconds);
  if (text.empty() || error != std::errc() || end != text.data() + text.size()) return 0;
  return FromUnixSeconds(seconds);
}

}  // namespace ravonde
