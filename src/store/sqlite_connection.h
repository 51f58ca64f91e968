#pragma once

#include <sqlite3.h>

#include <cstdint>
#include <string>
#include <string_view>

namespace ravonde {

// One SQLite connection. Statements with values go through SqliteStatement, which binds them.
class SqliteConnection {
 public:
  SqliteConnection() = default;
  ~SqliteConnection();
  SqliteConnection(const SqliteConnection&) = delete;
  SqliteConnection& operator=(const SqliteConnection&) = delete;

  // Opens the file, creating it when missing; closes a connection already open first.
  bool Open(const std::string& file);
  void Close();
  bool IsOpen() const { return db_ != nullptr; }
  sqlite3* handle() const { return db_; }

  // Runs statements that take no values.
  bool Exec(const std::string& sql);
  bool TableExists(std::string_view name);
  // The message of the last failure on this connection.
  std::string LastError() const;
  // SQLite's primary result code of the last failure (SQLITE_FULL, SQLITE_IOERR, ...).
  int LastErrorCode() const;
  // No transaction is open (SQLite ends one by itself after some failures, a full disk among them).
  bool InAutocommit() const;
  // SQLite cannot use the file: not a database, or its pages do not check out. A file that is
  // only busy (locked by another program) is not damaged.
  bool Damaged();

 private:
  sqlite3* db_ = nullptr;
};

// A prepared statement; values are bound by their 1-based position.
class SqliteStatement {
 public:
  SqliteStatement(const SqliteConnection& connection, std::string_view sql);
  ~SqliteStatement();
  SqliteStatement(const SqliteStatement&) = delete;
  SqliteStatement& operator=(const SqliteStatement&) = delete;

  // False when the statement did not compile.
  bool ok() const { return stmt_ != nullptr; }

  void BindNull(int index);
  void BindInt64(int index, int64_t value);
  void BindDouble(int index, double value);
  void BindText(int index, std::string_view value);

  // SQLITE_ROW, SQLITE_DONE or an error code.
  int Step();
  // Makes the statement ready to run again and clears its values.
  void Reset();

  int ColumnCount() const;
  std::string ColumnName(int column) const;
  bool ColumnIsNull(int column) const;
  std::string ColumnText(int column) const;
  int64_t ColumnInt64(int column) const;
  double ColumnDouble(int column) const;

 private:
  sqlite3_stmt* stmt_ = nullptr;
};

// Why a write failed, for the user (UTF-8), by SQLite's primary result code: "磁盘空间不足" for a
// full disk.
std::string SqliteFailureReason(int code);

// The result code of a step that only broke a constraint (a repeated id): the row is left out
// and the rest goes on. Any other failure ends the work.
inline bool IsConstraintFailure(int code) {
  return (code & 0xff) == SQLITE_CONSTRAINT;
}

}  // namespace ravonde
