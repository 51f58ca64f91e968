/*
 * Keeps a user's product texts, a small JSON value per product and two plain lists in one SQLite
 * file. The constructor opens the file, creates the tables it lacks and purges old texts, so the
 * other methods can rely on the tables. Texts and values are tied together by auctionId, while the
 * lists are replaced whole inside a transaction. A statement that fails ends in Fail, which throws
 * DatabaseError, so callers get no error codes.
 */
#include "store/material_library.h"

#include "base/codepage.h"
#include "base/date_time.h"
#include "base/json.h"
#include "base/text_helpers.h"
#include "platform/folders.h"

namespace ravonde {
namespace {

// Days a text is kept, counted from addTime; overwriting a text does not prolong it, as SaveText
// then leaves addTime alone.
constexpr int kPurgeDays = 30;

// The stored times and the purge bound go through the same conversion of the local clock, so they
// can be compared.
int64_t Now() {
  return ToUnixSeconds(NowLocal());
}

}  // namespace

// Each missing table is created on its own. When a later step throws, the tables made so far stay,
// and the next opening goes on from there.
MaterialLibrary::MaterialLibrary(const std::string& file) : file_(file) {
  if (!db_.Open(file)) throw DatabaseError("cannot open the database " + file);

  if (!HasTable("TextBox")) {
    // The indexes come only with the table: all three or none.
    InTransaction([this] {
      Execute(
          "create table textBox(id integer primary key AUTOINCREMENT not null,[text] text not "
          "null,auctionId BIGINT unsigned not null,auctionTitle text not null,addTime int not "
          "null,useTime int not null)");
      Execute("create index idx_TextBbox_usetime on TextBox(usetime,id)");
      Execute("create index idx_TextBbox_auctionId on TextBox(auctionId)");
    });
  }
  if (!HasTable("textValue")) {
    Execute("create table textValue(auctionId BIGINT primary key not null,[text] text not null)");
  }
  if (!HasTable("Signer")) {
    Execute("create table Signer(id integer primary key not null,sign text not null)");
  }
  if (!HasTable("Weixin")) {
    Execute("create table Weixin(id integer primary key not null,title text not null)");
  }

  // Runs at every opening: a text added 31 days ago goes, one added 29 days ago stays.
  const std::string purge = "delete from textBox where addTime<?";
  SqliteStatement statement(db_, purge);
  if (!statement.ok()) Fail(purge);
  statement.BindInt64(1, ToUnixSeconds(NowLocal() - kPurgeDays));
  if (statement.Step() != SQLITE_DONE) Fail(purge);
}

// Never returns, and callers rely on that. It reads the connection's last error, so it has to be
// called before anything else uses the connection.
void MaterialLibrary::Fail(const std::string& sql) {
  throw DatabaseError(Ansi(SqliteFailureReason(db_.LastErrorCode()) + "：") + file_ + ": " + sql +
                      ": " + db_.LastError());
}

void MaterialLibrary::InTransaction(const std::function<void()>& work) {
  // Takes the write lock at once, so a busy file fails here, before work has run. It stands
  // outside the try because a failed begin leaves nothing to roll back. SQLite does not nest
  // transactions, so work must not call InTransaction.
  Execute("begin immediate");
  try {
    work();
    if (!db_.Exec("commit")) Fail("commit");
  } catch (...) {
    // The exception already holds its message, so the rollback cannot disturb it. Its own result
    // is ignored, as SQLite may have ended the transaction already.
    db_.Exec("rollback");
    throw;
  }
}

void MaterialLibrary::Execute(const std::string& sql) {
  if (!db_.Exec(sql)) Fail(sql);
}

bool MaterialLibrary::HasTable(const std::string& name) {
  // SQLite treats table names without regard to case but compares these texts exactly, hence lower
  // on both sides: "TextBox" finds the table created as textBox.
  const std::string sql =
      "select count(*) from sqlite_master where type='table' and lower(name)=lower(?)";
  SqliteStatement query(db_, sql);
  if (!query.ok()) Fail(sql);
  query.BindText(1, name);
  if (query.Step() != SQLITE_ROW) Fail(sql);
  return query.ColumnInt64(0) > 0;
}

int64_t MaterialLibrary::SaveText(const TAuction& product, const std::string& html,
                                  bool overwrite) {
  const std::string select = "select id from [textBox] where auctionId=?";
  SqliteStatement query(db_, select);
  if (!query.ok()) Fail(select);
  query.BindInt64(1, product.id);
  const int found = query.Step();
  // An error must not pass for "no row": the index on auctionId is not unique, so an insert would
  // add a second text for the product.
  if (found != SQLITE_ROW && found != SQLITE_DONE) Fail(select);

  if (found == SQLITE_DONE) {
    // A new text starts with useTime 0; only an overwrite sets it.
    const std::string insert =
        "insert into textBox([text],auctionId,auctionTitle,addTime,useTime) values(?,?,?,?,0)";
    SqliteStatement statement(db_, insert);
    if (!statement.ok()) Fail(insert);
    statement.BindText(1, html);
    statement.BindInt64(2, product.id);
    statement.BindText(3, product.title);
    statement.BindInt64(4, Now());
    if (statement.Step() != SQLITE_DONE) Fail(insert);
  } else if (overwrite) {
    const std::string update =
        "update textBox set [text]=?,auctionTitle=?,useTime=? where auctionId=?";
    SqliteStatement statement(db_, update);
    if (!statement.ok()) Fail(update);
    statement.BindText(1, html);
    statement.BindText(2, product.title);
    statement.BindInt64(3, Now());
    statement.BindInt64(4, product.id);
    if (statement.Step() != SQLITE_DONE) Fail(update);
  }
  return sqlite3_last_insert_rowid(db_.handle());
}

int64_t MaterialLibrary::SaveValue(const TAuction& product) {
  Json value = {{"endRate", 0}, {"zkPrice", 0}};
  value["endRate"] = product.endRate.ToDouble();
  value["zkPrice"] = product.price.ToDouble();
  const std::string text = WriteJson(value);

  const std::string select = "select auctionId from [textValue] where auctionId=?";
  SqliteStatement query(db_, select);
  if (!query.ok()) Fail(select);
  query.BindInt64(1, product.id);
  const int found = query.Step();
  if (found != SQLITE_ROW && found != SQLITE_DONE) Fail(select);

  // Both statements take the text first and the auctionId second, so one pair of binds serves
  // either.
  const std::string sql = found == SQLITE_ROW
                              ? "update textValue set [text]=? where auctionId=?"
                              : "insert into textValue([text],auctionId) values(?,?)";
  SqliteStatement statement(db_, sql);
  if (!statement.ok()) Fail(sql);
  statement.BindText(1, text);
  statement.BindInt64(2, product.id);
  if (statement.Step() != SQLITE_DONE) Fail(sql);
  return sqlite3_last_insert_rowid(db_.handle());
}

std::string MaterialLibrary::LoadText(int64_t auctionId) {
  const std::string sql = "select text from [textBox] where auctionId=?";
  SqliteStatement query(db_, sql);
  if (!query.ok()) Fail(sql);
  query.BindInt64(1, auctionId);
  const int found = query.Step();
  // An unknown product gives the same empty text as a product saved with an empty one.
  if (found == SQLITE_DONE) return {};
  if (found != SQLITE_ROW) Fail(sql);
  return query.ColumnText(0);
}

void MaterialLibrary::DeleteProduct(int64_t auctionId) {
  for (const char* sql :
       {"DELETE FROM textBox where auctionId=?", "DELETE FROM textValue where auctionId=?"}) {
    SqliteStatement statement(db_, sql);
    if (!statement.ok()) Fail(sql);
    statement.BindInt64(1, auctionId);
    // Deleting a product that has no rows succeeds too, as a delete that matches nothing also ends
    // in SQLITE_DONE.
    if (statement.Step() != SQLITE_DONE) Fail(sql);
  }
}

// Newest text first, since AUTOINCREMENT ids only grow. The outer join keeps texts that have no
// value, and as auctionId is the primary key of textValue, it never lists a text twice.
std::vector<TextBoxRow> MaterialLibrary::ListTexts() {
  const std::string sql =
      "select textBox.auctionId,auctionTitle,addTime,useTime,textValue.text from [textBox] LEFT "
      "OUTER join [textValue] on textValue.auctionId=textBox.auctionId order by [id] desc";
  SqliteStatement query(db_, sql);
  if (!query.ok()) Fail(sql);
  std::vector<TextBoxRow> rows;
  int step;
  while ((step = query.Step()) == SQLITE_ROW) {
    TextBoxRow row;
    row.auctionId = query.ColumnInt64(0);
    row.auctionTitle = query.ColumnText(1);
    row.addTime = query.ColumnInt64(2);
    row.useTime = query.ColumnInt64(3);
    // The column is declared not null, so NULL here means that no textValue row matched.
    if (!query.ColumnIsNull(4)) row.value = query.ColumnText(4);
    rows.push_back(std::move(row));
  }
  if (step != SQLITE_DONE) Fail(sql);
  return rows;
}

std::vector<std::string> MaterialLibrary::LoadColumn(const std::string& sql,
                                                     const std::string& column) {
  SqliteStatement query(db_, sql);
  if (!query.ok()) Fail(sql);
  // Looked up by name because the callers select all columns: in Signer, id is column 0 and sign
  // is column 1. The comparison is case-sensitive.
  int index = 0;
  while (index < query.ColumnCount() && query.ColumnName(index) != column) ++index;
  // Thrown directly, as SQLite has no failure of its own to report here.
  if (index == query.ColumnCount())
    throw DatabaseError(file_ + ": " + sql + ": no column " + column);
  std::vector<std::string> entries;
  int step;
  while ((step = query.Step()) == SQLITE_ROW) entries.push_back(query.ColumnText(index));
  if (step != SQLITE_DONE) Fail(sql);
  return entries;
}

// Table and column become part of the SQL, since a bound value cannot stand for a name; pass
// constants only. Two entries get the ids 0 and 1, and an empty list just clears the table.
void MaterialLibrary::SaveList(const std::string& table, const std::string& column,
                               const std::vector<std::string>& entries) {
  // A list half written (the old one deleted, the disk full) would lose the user's list.
  InTransaction([&] {
    Execute("delete from " + table);
    const std::string insert = "insert into " + table + "(id," + column + ") values(?,?)";
    SqliteStatement statement(db_, insert);
    if (!statement.ok()) Fail(insert);
    for (size_t k = 0; k < entries.size(); ++k) {
      statement.BindInt64(1, static_cast<int64_t>(k));
      statement.BindText(2, entries[k]);
      if (statement.Step() != SQLITE_DONE) Fail(insert);
      // SQLite refuses new values for a statement that has been stepped and not reset.
      statement.Reset();
    }
  });
}

std::vector<std::string> MaterialLibrary::LoadSigns() {
  return LoadColumn("select * from Signer", "sign");
}

void MaterialLibrary::SaveSigns(const std::vector<std::string>& signs) {
  SaveList("Signer", "sign", signs);
}

std::vector<std::string> MaterialLibrary::LoadWeixinTargets() {
  return LoadColumn("select * from Weixin", "title");
}

void MaterialLibrary::SaveWeixinTargets(const std::vector<std::string>& targets) {
  SaveList("Weixin", "title", targets);
}

// Member 42 gets "Data/42.udb" under the program folder; no separator is added, so ProgramFolder
// has to end in one.
std::string MaterialLibraryFile(const BuildSettings& build, int64_t memberId) {
  return ProgramFolder(build) + "Data/" + std::to_string(memberId) + ".udb";
}

}  // namespace ravonde
