/*
 * Keeps the service's accounts, conversion tokens, short links, income rows and crash reports in
 * one SQLite database, in a folder or in memory. Opening prepares the files and creates the
 * tables; after that each query method locks the shared mutex, prepares a statement, binds its
 * values, steps it and returns copies. The lock is declared before the statement, so the statement
 * is finalized while the lock is still held. SQLite errors from preparing or stepping surface as
 * exceptions.
 */
#include "service_state.h"

#include <stdexcept>
#include <system_error>

#include "base/file_path.h"
#include "platform/owner_only_file.h"
#include "platform/random_bytes.h"

namespace ravonde::service {

namespace {

std::vector<unsigned char> RandomBytes(size_t count) {
  std::vector<unsigned char> random(count);
  FillRandomBytes(random.data(), random.size());
  return random;
}

}  // namespace

// Gives two lower-case hex digits per byte, high half first: 16 bytes make 32 characters, and the
// byte 0xA7 becomes a7.
std::string RandomToken(size_t bytes) {
  static constexpr char kHex[] = "0123456789abcdef";
  std::string token;
  for (unsigned char b : RandomBytes(bytes)) {
    token.push_back(kHex[b >> 4]);
    token.push_back(kHex[b & 0xF]);
  }
  return token;
}

// Owns one prepared statement. Parameters count from 1 in Bind and columns from 0 in the readers.
// Use it only with mutex_ held, because the error text and the change count belong to the shared
// connection.
class ServiceState::Statement {
 public:
  Statement(sqlite3* db, const char* sql) : db_(db) {
    if (sqlite3_prepare_v2(db, sql, -1, &stmt_, nullptr) != SQLITE_OK) Fail();
  }
  ~Statement() { sqlite3_finalize(stmt_); }
  Statement(const Statement&) = delete;
  Statement& operator=(const Statement&) = delete;

  Statement& Bind(int index, int64_t value) {
    sqlite3_bind_int64(stmt_, index, value);
    return *this;
  }
  Statement& Bind(int index, const std::string& value) {
    // SQLITE_TRANSIENT makes SQLite copy the text at once, so temporaries such as the result of
    // Dump can be bound.
    sqlite3_bind_text(stmt_, index, value.data(), static_cast<int>(value.size()), SQLITE_TRANSIENT);
    return *this;
  }
  Statement& Bind(int index, const std::optional<std::string>& value) {
    if (value) return Bind(index, *value);
    sqlite3_bind_null(stmt_, index);
    return *this;
  }
  Statement& Bind(int index, const std::optional<int64_t>& value) {
    if (value) return Bind(index, *value);
    sqlite3_bind_null(stmt_, index);
    return *this;
  }

  // True for a row, false when done.
  bool Step() {
    int rc = sqlite3_step(stmt_);
    if (rc == SQLITE_ROW) return true;
    if (rc != SQLITE_DONE) Fail();
    return false;
  }

  bool IsNull(int column) { return sqlite3_column_type(stmt_, column) == SQLITE_NULL; }
  int64_t Int(int column) { return sqlite3_column_int64(stmt_, column); }
  std::string Text(int column) {
    // The text is fetched before the size, because fetching may convert the value and the size
    // must be that of the converted text.
    const unsigned char* text = sqlite3_column_text(stmt_, column);
    int size = sqlite3_column_bytes(stmt_, column);
    return text == nullptr ? std::string() : std::string(reinterpret_cast<const char*>(text), size);
  }

 private:
  [[noreturn]] void Fail() { throw std::runtime_error(sqlite3_errmsg(db_)); }

  sqlite3* db_;
  sqlite3_stmt* stmt_ = nullptr;
};

namespace {

// Runs at every opening, so each statement has to tolerate tables that exist already; a column
// added here would not reach an old table. A NULL notice_width means no notice. UNIQUE(domain,
// url) allows one short code per address and domain.
constexpr const char* kSchema = R"sql(
CREATE TABLE IF NOT EXISTS accounts(
  id INTEGER PRIMARY KEY,
  nick TEXT NOT NULL,
  code TEXT NOT NULL,
  last_time INTEGER NOT NULL DEFAULT 0,
  last_ip TEXT NOT NULL DEFAULT '',
  token TEXT NOT NULL DEFAULT '',
  refusal TEXT,
  disabled TEXT NOT NULL DEFAULT '[]',
  notice_width INTEGER,
  notice_height INTEGER,
  notice_break INTEGER,
  notice_text TEXT);
CREATE INDEX IF NOT EXISTS accounts_token ON accounts(token);
CREATE TABLE IF NOT EXISTS tb_tokens(
  token TEXT PRIMARY KEY,
  member INTEGER NOT NULL,
  expires INTEGER NOT NULL);
CREATE TABLE IF NOT EXISTS short_links(
  code TEXT PRIMARY KEY,
  domain TEXT NOT NULL,
  url TEXT NOT NULL,
  title TEXT NOT NULL,
  taotoken TEXT NOT NULL,
  image TEXT NOT NULL,
  created INTEGER NOT NULL,
  UNIQUE(domain, url));
CREATE TABLE IF NOT EXISTS income(
  id INTEGER PRIMARY KEY,
  member INTEGER NOT NULL,
  address TEXT NOT NULL,
  time INTEGER NOT NULL,
  figures TEXT NOT NULL);
CREATE TABLE IF NOT EXISTS crash_reports(
  id INTEGER PRIMARY KEY,
  time INTEGER NOT NULL,
  uid INTEGER NOT NULL,
  address TEXT NOT NULL,
  path TEXT NOT NULL,
  user INTEGER NOT NULL,
  object TEXT NOT NULL,
  exception TEXT NOT NULL);
)sql";

// The order is shared: ReadAccount reads these as columns 0 to 11 and SaveAccount binds them as
// parameters 1 to 12. A change here has to be made in both.
constexpr const char* kAccountColumns =
    "id, nick, code, last_time, last_ip, token, refusal, disabled, notice_width, notice_height, "
    "notice_break, notice_text";

// The state holds session and conversion tokens: owner-only whatever the umask or the folder's
// rights. SQLite makes its journals with the database's mode on POSIX but with the folder's
// rights on Windows: the database and its WAL files are made here first, with these rights, and
// files left by an older run are corrected.
bool MakeOwnerOnly(const std::filesystem::path& file, bool create, std::string& error) {
  return MakeOwnerOnlyFile(PathText(file), create, error);
}

std::string Dump(const Json& value) {
  return value.dump(-1, ' ', false, Json::error_handler_t::replace);
}

}  // namespace

std::unique_ptr<ServiceState> ServiceState::Open(const std::filesystem::path& folder,
                                                 std::string& error) {
  std::error_code ec;
  std::filesystem::create_directories(folder, ec);
  if (ec) {
    error = "cannot create " + PathText(folder) + ": " + ec.message();
    return nullptr;
  }
  std::filesystem::path file = folder / "service.db";
  if (!MakeNewFilesOwnerOnly(PathText(folder), error) || !MakeOwnerOnly(file, true, error) ||
      !MakeOwnerOnly(folder / "service.db-wal", true, error) ||
      !MakeOwnerOnly(folder / "service.db-shm", true, error)) {
    return nullptr;
  }
  sqlite3* db = nullptr;
  // SQLite takes UTF-8 paths on every system.
  if (sqlite3_open(PathText(file).c_str(), &db) != SQLITE_OK) {
    error = "cannot open " + PathText(file) + ": " + sqlite3_errmsg(db);
    sqlite3_close(db);
    return nullptr;
  }
  // From here state owns db, so the early return below closes it through the destructor.
  std::unique_ptr<ServiceState> state(new ServiceState(db));
  try {
    // Set first, so that the statements after it, starting with the journal mode switch, can wait
    // up to five seconds for a lock held by another connection instead of failing at once.
    sqlite3_busy_timeout(db, 5000);
    state->Execute("PRAGMA journal_mode=WAL");
    state->Execute(kSchema);
  } catch (const std::exception& e) {
    error = PathText(file) + ": " + e.what();
    return nullptr;
  }
  return state;
}

std::unique_ptr<ServiceState> ServiceState::OpenInMemory() {
  sqlite3* db = nullptr;
  if (sqlite3_open(":memory:", &db) != SQLITE_OK) {
    sqlite3_close(db);
    return nullptr;
  }
  std::unique_ptr<ServiceState> state(new ServiceState(db));
  try {
    state->Execute(kSchema);
  } catch (const std::exception&) {
    return nullptr;
  }
  return state;
}

ServiceState::~ServiceState() {
  sqlite3_close(db_);
}

// Takes no lock: Open and OpenInMemory call it before anyone else has the object. sqlite3_exec
// runs all statements in the text and allocates message, which is copied and freed before the
// throw.
void ServiceState::Execute(const char* sql) {
  char* message = nullptr;
  if (sqlite3_exec(db_, sql, nullptr, nullptr, &message) != SQLITE_OK) {
    std::string text = message != nullptr ? message : "SQLite error";
    sqlite3_free(message);
    throw std::runtime_error(text);
  }
}

namespace {

// The template lets this free function read a row without naming the nested Statement class. The
// row must come from a SELECT of kAccountColumns and already be stepped to.
template <typename S>
Account ReadAccount(S& row) {
  Account a;
  a.id = static_cast<int32_t>(row.Int(0));
  a.nick = row.Text(1);
  a.code = row.Text(2);
  a.lastTime = row.Int(3);
  a.lastIp = row.Text(4);
  a.token = row.Text(5);
  if (!row.IsNull(6)) a.refusal = row.Text(6);
  // Text that is no JSON array leaves the list empty, and entries that are not strings are
  // skipped: ["a", 5] gives only a.
  if (std::optional<Json> list = ReadJson(row.Text(7)); list && list->is_array()) {
    for (const Json& name : *list) {
      if (name.is_string()) a.disabledFunctions.push_back(name.template get<std::string>());
    }
  }
  // The width alone decides whether there is a notice, which works because SaveAccount writes
  // width, height and text together. breakOnDecline has three states: NULL leaves it unset, 0 is
  // false, another number is true.
  if (!row.IsNull(8)) {
    Notice n;
    n.width = static_cast<int>(row.Int(8));
    n.height = static_cast<int>(row.Int(9));
    if (!row.IsNull(10)) n.breakOnDecline = row.Int(10) != 0;
    n.text = row.Text(11);
    a.notice = n;
  }
  return a;
}

}  // namespace

std::optional<Account> ServiceState::FindAccount(int32_t id) {
  std::lock_guard lock(mutex_);
  Statement s(db_,
              (std::string("SELECT ") + kAccountColumns + " FROM accounts WHERE id = ?").c_str());
  s.Bind(1, int64_t{id});
  if (!s.Step()) return std::nullopt;
  return ReadAccount(s);
}

std::optional<Account> ServiceState::FindAccountByToken(const std::string& token) {
  // The token column is empty by default, so an empty token could otherwise find an account that
  // has no session.
  if (token.empty()) return std::nullopt;
  std::lock_guard lock(mutex_);
  Statement s(
      db_, (std::string("SELECT ") + kAccountColumns + " FROM accounts WHERE token = ?").c_str());
  s.Bind(1, token);
  if (!s.Step()) return std::nullopt;
  return ReadAccount(s);
}

// Replaces the whole row when the id exists, so the account passed in must be complete: a field
// left at its default overwrites the stored value.
void ServiceState::SaveAccount(const Account& a) {
  std::lock_guard lock(mutex_);
  Statement s(db_, (std::string("INSERT OR REPLACE INTO accounts(") + kAccountColumns +
                    ") VALUES(?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)")
                       .c_str());
  Json disabled = Json::array();
  for (const std::string& name : a.disabledFunctions) disabled.push_back(name);
  s.Bind(1, int64_t{a.id}).Bind(2, a.nick).Bind(3, a.code).Bind(4, a.lastTime);
  s.Bind(5, a.lastIp).Bind(6, a.token).Bind(7, a.refusal).Bind(8, Dump(disabled));
  std::optional<int64_t> width, height, breakOnDecline;
  std::optional<std::string> text;
  if (a.notice) {
    width = a.notice->width;
    height = a.notice->height;
    if (a.notice->breakOnDecline) breakOnDecline = *a.notice->breakOnDecline ? 1 : 0;
    text = a.notice->text;
  }
  s.Bind(9, width).Bind(10, height).Bind(11, breakOnDecline).Bind(12, text);
  s.Step();
}

std::vector<Account> ServiceState::Accounts() {
  std::lock_guard lock(mutex_);
  Statement s(db_,
              (std::string("SELECT ") + kAccountColumns + " FROM accounts ORDER BY id").c_str());
  std::vector<Account> accounts;
  while (s.Step()) accounts.push_back(ReadAccount(s));
  return accounts;
}

std::string ServiceState::IssueTbToken(int32_t member, int64_t expires) {
  std::string token = RandomToken(16);
  std::lock_guard lock(mutex_);
  Statement s(db_, "INSERT INTO tb_tokens(token, member, expires) VALUES(?, ?, ?)");
  s.Bind(1, token).Bind(2, int64_t{member}).Bind(3, expires);
  s.Step();
  return token;
}

// A token counts as expired from the very second in expires: with expires 1000 it is valid at 999
// and expired at 1000.
TokenState ServiceState::CheckTbToken(const std::string& token, int64_t now) {
  std::lock_guard lock(mutex_);
  Statement s(db_, "SELECT expires FROM tb_tokens WHERE token = ?");
  s.Bind(1, token);
  if (!s.Step()) return TokenState::kUnknown;
  return s.Int(0) > now ? TokenState::kValid : TokenState::kExpired;
}

bool ServiceState::ExpireTbToken(const std::string& token) {
  std::lock_guard lock(mutex_);
  // The row stays, so CheckTbToken later answers kExpired rather than kUnknown. The change count
  // covers matched rows, so an already expired token also gives true.
  Statement s(db_, "UPDATE tb_tokens SET expires = 0 WHERE token = ?");
  s.Bind(1, token);
  s.Step();
  return sqlite3_changes(db_) > 0;
}

// Returns the same code for a known domain and url; the title, taoToken, image and time of the
// first call stay stored. The lock spans the lookup and the insert, so two threads cannot both add
// the same pair.
std::string ServiceState::ShortLinkCode(const std::string& domain, const std::string& url,
                                        const std::string& title, const std::string& taoToken,
                                        const std::string& image, int64_t now) {
  static constexpr char kAlphabet[] =
      "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
  std::lock_guard lock(mutex_);
  {
    Statement s(db_, "SELECT code FROM short_links WHERE domain = ? AND url = ?");
    s.Bind(1, domain).Bind(2, url);
    if (s.Step()) return s.Text(0);
  }
  // A code that is already taken makes INSERT OR IGNORE change no row, and the loop draws another.
  // Each random byte picks a character by its remainder: 200 % 62 is 14, the letter O.
  for (;;) {
    std::string code;
    for (unsigned char b : RandomBytes(7)) code.push_back(kAlphabet[b % 62]);
    Statement s(db_,
                "INSERT OR IGNORE INTO short_links(code, domain, url, title, taotoken, image, "
                "created) VALUES(?, ?, ?, ?, ?, ?, ?)");
    s.Bind(1, code).Bind(2, domain).Bind(3, url).Bind(4, title).Bind(5, taoToken).Bind(6, image);
    s.Bind(7, now);
    s.Step();
    if (sqlite3_changes(db_) > 0) return code;
  }
}

std::optional<std::string> ServiceState::ShortLinkTarget(const std::string& code) {
  std::lock_guard lock(mutex_);
  Statement s(db_, "SELECT url FROM short_links WHERE code = ?");
  s.Bind(1, code);
  if (!s.Step()) return std::nullopt;
  return s.Text(0);
}

void ServiceState::AddIncome(int32_t member, const std::string& address, int64_t time,
                             const Json& figures) {
  std::lock_guard lock(mutex_);
  Statement s(db_, "INSERT INTO income(member, address, time, figures) VALUES(?, ?, ?, ?)");
  s.Bind(1, int64_t{member}).Bind(2, address).Bind(3, time).Bind(4, Dump(figures));
  s.Step();
}

std::vector<Json> ServiceState::Incomes() {
  std::lock_guard lock(mutex_);
  Statement s(db_, "SELECT member, address, time, figures FROM income ORDER BY id");
  std::vector<Json> rows;
  while (s.Step()) {
    Json row = {{"member", s.Int(0)}, {"address", s.Text(1)}, {"time", s.Int(2)}};
    // Figures that cannot be read as JSON appear as null, so one such row does not hide the
    // others.
    row["figures"] = ReadJson(s.Text(3)).value_or(Json());
    rows.push_back(std::move(row));
  }
  return rows;
}

void ServiceState::AddCrashReport(const StoredCrashReport& r) {
  std::lock_guard lock(mutex_);
  Statement s(db_,
              "INSERT INTO crash_reports(time, uid, address, path, user, object, exception) "
              "VALUES(?, ?, ?, ?, ?, ?, ?)");
  s.Bind(1, r.time).Bind(2, int64_t{r.uid}).Bind(3, r.address).Bind(4, r.path).Bind(5, r.user);
  s.Bind(6, r.object).Bind(7, r.exception);
  s.Step();
}

std::vector<ServiceState::StoredCrashReport> ServiceState::CrashReports() {
  std::lock_guard lock(mutex_);
  Statement s(db_,
              "SELECT time, uid, address, path, user, object, exception FROM crash_reports "
              "ORDER BY id");
  std::vector<StoredCrashReport> reports;
  while (s.Step()) {
    // The values are matched to the members of StoredCrashReport by position, so this list, the
    // SELECT and the struct must change together.
    reports.push_back({s.Int(0), static_cast<int32_t>(s.Int(1)), s.Text(2), s.Text(3), s.Int(4),
                       s.Text(5), s.Text(6)});
  }
  return reports;
}

}  // namespace ravonde::service
