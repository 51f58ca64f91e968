/*
 * Wraps SQLite's C handles so that destructors release connections and statements, and failures
 * come back as return values rather than exceptions. A connection is opened first; a statement is
 * then compiled against its raw handle, bound, stepped and read column by column. A closed
 * connection and rejected SQL both leave a statement with a null handle, which ok() reports. The
 * reason for a failure stays on the connection, so read it before the next call there replaces it.
 */
#include "store/sqlite_connection.h"

namespace ravonde {

SqliteConnection::~SqliteConnection() {
  Close();
}

bool SqliteConnection::Open(const std::string& file) {
  Close();
  sqlite3* db = nullptr;
  int rc = sqlite3_open_v2(file.c_str(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr);
  if (rc != SQLITE_OK) {
    // SQLite usually hands out a handle even when opening fails, so it has to be closed here. db_
    // stays null, and LastErrorCode then answers SQLITE_CANTOPEN.
    sqlite3_close(db);
    return false;
  }
  // Another process may hold the file for a moment (the import of another instance).
  sqlite3_busy_timeout(db, 5000);
  db_ = db;
  return true;
}

void SqliteConnection::Close() {
  if (db_ != nullptr) {
    // The v2 close waits for statements that are not yet finalized, so a SqliteStatement destroyed
    // after this still finalizes a valid handle.
    sqlite3_close_v2(db_);
    db_ = nullptr;
  }
}

bool SqliteConnection::Exec(const std::string& sql) {
  if (db_ == nullptr) return false;
  return sqlite3_exec(db_, sql.c_str(), nullptr, nullptr, nullptr) == SQLITE_OK;
}

bool SqliteConnection::TableExists(std::string_view name) {
  SqliteStatement query(*this, "select count(*) from sqlite_master where type='table' and name=?");
  if (!query.ok()) return false;
  query.BindText(1, name);
  return query.Step() == SQLITE_ROW && query.ColumnInt64(0) > 0;
}

std::string SqliteConnection::LastError() const {
  if (db_ == nullptr) return "the database is not open";
  return sqlite3_errmsg(db_);
}

int SqliteConnection::LastErrorCode() const {
  // The mask cuts an extended code down to its primary one: SQLITE_IOERR_WRITE, 778, becomes 10,
  // SQLITE_IOERR.
  return db_ == nullptr ? SQLITE_CANTOPEN : sqlite3_errcode(db_) & 0xff;
}

bool SqliteConnection::InAutocommit() const {
  return db_ == nullptr || sqlite3_get_autocommit(db_) != 0;
}

bool SqliteConnection::Damaged() {
  SqliteStatement check(*this, "pragma quick_check(1)");
  // With the limit of 1 the check gives a single row, "ok" or the first problem. When no row
  // comes, the error code decides, so a busy file yields false.
  if (check.ok() && check.Step() == SQLITE_ROW) return check.ColumnText(0) != "ok";
  const int code = LastErrorCode();
  return code == SQLITE_CORRUPT || code == SQLITE_NOTADB;
}

std::string SqliteFailureReason(int code) {
  switch (code & 0xff) {
    case SQLITE_FULL:
      return "磁盘空间不足";
    case SQLITE_IOERR:
      return "读写磁盘出错";
    case SQLITE_BUSY:
    case SQLITE_LOCKED:
      return "文件正被其他程序使用";
    case SQLITE_CORRUPT:
    case SQLITE_NOTADB:
      return "文件已损坏";
    case SQLITE_READONLY:
    case SQLITE_PERM:
    case SQLITE_CANTOPEN:
      return "文件无法写入";
    default:
      return "数据库错误";
  }
}

SqliteStatement::SqliteStatement(const SqliteConnection& connection, std::string_view sql) {
  if (connection.handle() == nullptr) return;
  if (sqlite3_prepare_v2(connection.handle(), sql.data(), static_cast<int>(sql.size()), &stmt_,
                         nullptr) != SQLITE_OK) {
    sqlite3_finalize(stmt_);
    stmt_ = nullptr;
  }
}

SqliteStatement::~SqliteStatement() {
  sqlite3_finalize(stmt_);
}

void SqliteStatement::BindNull(int index) {
  sqlite3_bind_null(stmt_, index);
}

void SqliteStatement::BindInt64(int index, int64_t value) {
  sqlite3_bind_int64(stmt_, index, value);
}

void SqliteStatement::BindDouble(int index, double value) {
  sqlite3_bind_double(stmt_, index, value);
}

void SqliteStatement::BindText(int index, std::string_view value) {
  // SQLITE_TRANSIENT makes SQLite copy the bytes, so the viewed string may go away before Step.
  sqlite3_bind_text64(stmt_, index, value.data(), value.size(), SQLITE_TRANSIENT, SQLITE_UTF8);
}

int SqliteStatement::Step() {
  if (stmt_ == nullptr) return SQLITE_MISUSE;
  return sqlite3_step(stmt_);
}

void SqliteStatement::Reset() {
  sqlite3_reset(stmt_);
  // sqlite3_reset alone keeps the bound values, which would leak into the next run.
  sqlite3_clear_bindings(stmt_);
}

int SqliteStatement::ColumnCount() const {
  return sqlite3_column_count(stmt_);
}

std::string SqliteStatement::ColumnName(int column) const {
  const char* name = sqlite3_column_name(stmt_, column);
  return name != nullptr ? name : "";
}

bool SqliteStatement::ColumnIsNull(int column) const {
  return sqlite3_column_type(stmt_, column) == SQLITE_NULL;
}

std::string SqliteStatement::ColumnText(int column) const {
  // The text is fetched before its length because this call may convert the value, and the byte
  // count must be that of the converted text. SQL NULL gives an empty string.
  const unsigned char* text = sqlite3_column_text(stmt_, column);
  if (text == nullptr) return {};
  return std::string(reinterpret_cast<const char*>(text),
                     static_cast<size_t>(sqlite3_column_bytes(stmt_, column)));
}

int64_t SqliteStatement::ColumnInt64(int column) const {
  return sqlite3_column_int64(stmt_, column);
}

double SqliteStatement::ColumnDouble(int column) const {
  return sqlite3_column_double(stmt_, column);
}

}  // namespace ravonde
