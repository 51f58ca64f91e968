#include "coupons/coupon_import.h"

#include <algorithm>
#include <charconv>
#include <chrono>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <memory>
#include <mutex>
#include <vector>

#include "base/codepage.h"
#include "base/date_time.h"
#include "base/file_path.h"
#include "base/message_box.h"
#include "base/regex.h"
#include "base/text_helpers.h"
#include "base/ui_dispatcher.h"
#include "coupons/xls_row_stream.h"
#include "platform/executable_path.h"
#include "platform/file_digest.h"
#include "platform/system_log.h"
#include "service/crash_report.h"
#include "store/good_coupons.h"

namespace ravonde {
namespace {

// Cells of the export, by position.
enum Cell : int {
  kId = 0,
  kTitle = 1,
  kImage = 2,
  kClass = 4,
  kLink = 5,
  kPrice = 6,
  kRate = 8,
  kPlatform = 13,
  kCouponId = 14,
  kCouponSurplus = 16,
  kCouponText = 17,
  kCouponStart = 18,
  kCouponEnd = 19,
  kCouponUrl = 20,
  kUrl = 21,
};

constexpr const char* kInsertCoupon =
    "insert into coupons(id,title,image,class,link,price,rate,tmall,couponId,couponSurplus,"
    "couponPrice,couponMinPrice,start,expires,couponURL,URL) "
    "values(?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?)";

// The cell's value as a number: a number cell, or text that is a number.
std::optional<double> NumberOf(const XlsCell& cell) {
  if (cell.kind == XlsCell::Kind::kNumber) {
    if (std::isfinite(cell.number)) return cell.number;
    return std::nullopt;
  }
  std::string_view text = Trim(cell.text);
  if (text.empty()) return std::nullopt;
  double value = 0;
  auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (error != std::errc() || end != text.data() + text.size() || !std::isfinite(value)) {
    return std::nullopt;
  }
  return value;
}

std::optional<int64_t> IntegerOf(const XlsCell& cell) {
  std::optional<double> value = NumberOf(cell);
  // Whole numbers below 2^63 only.
  if (!value || std::trunc(*value) != *value || std::fabs(*value) >= 9.2e18) return std::nullopt;
  return static_cast<int64_t>(*value);
}

void BindOptional(SqliteStatement& insert, int index, std::optional<double> value) {
  if (value) {
    insert.BindDouble(index, *value);
  } else {
    insert.BindNull(index);
  }
}

int ReadDigits(std::string_view text, size_t& pos, size_t minDigits, size_t maxDigits) {
  size_t start = pos;
  int value = 0;
  while (pos < text.size() && pos - start < maxDigits && text[pos] >= '0' && text[pos] <= '9') {
    value = value * 10 + (text[pos++] - '0');
  }
  return pos - start >= minDigits ? value : -1;
}

// The config entry that remembers the download an import found damaged.
constexpr const char* kDamagedExportConfig = "damagedExport";

#ifdef _WIN32
constexpr const char* kReaderProgram = "ravonde-xls-reader.exe";
#else
constexpr const char* kReaderProgram = "ravonde-xls-reader";
#endif

// The status of a child that could not run the reader's program (as the confined start ends it).
constexpr int kReaderNotRun = 127;

constexpr std::chrono::milliseconds kProgressInterval{50};

bool InsideFolder(const std::filesystem::path& path, const std::filesystem::path& folder) {
  std::error_code error;
  std::filesystem::path real = std::filesystem::weakly_canonical(folder, error);
  if (error) return false;
  std::filesystem::path relative = path.lexically_relative(real);
  return !relative.empty() && *relative.begin() != "..";
}

std::string ReaderProgram() {
  std::error_code error;
  const std::string exe = ExecutablePath();
  const std::filesystem::path folder = FilePath(exe).parent_path();
  std::filesystem::path beside = folder / kReaderProgram;
  if (!exe.empty() && std::filesystem::is_regular_file(beside, error)) return PathText(beside);
#ifdef RAVONDE_XLS_READER_INSTALLED
  std::filesystem::path installed = (folder / RAVONDE_XLS_READER_INSTALLED).lexically_normal();
  if (!exe.empty() && std::filesystem::is_regular_file(installed, error))
    return PathText(installed);
#endif
#ifdef RAVONDE_XLS_READER_BUILD_PATH
  // Only the build's own programs fall back on the build's reader: an installed program never
  // runs a file of a build tree.
  if (!exe.empty() && InsideFolder(folder, RAVONDE_BUILD_TREE))
    return RAVONDE_XLS_READER_BUILD_PATH;
#endif
  return PathText(beside);
}

std::string ExitText(const ChildExit& exit) {
  if (exit.exited) return "the reader exited with " + std::to_string(exit.code);
  if (exit.signal != 0) return "the reader was killed by signal " + std::to_string(exit.signal);
  return "the reader's end is unknown";
}

}  // namespace

CouponReaderSettings DefaultCouponReaderSettings() {
  CouponReaderSettings settings;
  settings.program = ReaderProgram();
#if !defined(__SANITIZE_ADDRESS__)
  // An export of the sheet's 65536 rows needs a fraction of this.
  settings.limits.memoryBytes = 1024ull * 1024 * 1024;
#endif
  settings.limits.cpuSeconds = 120;
  settings.limits.openFiles = 16;
  settings.limits.noNetwork = true;
  return settings;
}

std::string CouponExportFingerprint(const std::string& fileName) {
  std::error_code error;
  const uintmax_t size = std::filesystem::file_size(FilePath(fileName), error);
  const std::string digest = FileSha256(fileName);
  if (error || digest.empty()) return {};
  return std::to_string(size) + ":" + digest;
}

bool CouponExportKnownDamaged(TGoodCoupons& library, const std::string& fileName) {
  // Reading the whole file for its digest is only worth it when a damaged one is remembered.
  const std::string damaged = library.GetConfig(kDamagedExportConfig);
  if (damaged.empty()) return false;
  std::string fingerprint = CouponExportFingerprint(fileName);
  return !fingerprint.empty() && fingerprint == damaged;
}

CouponTerms ParseCouponText(std::string_view text) {
  CouponTerms terms;
  try {
    std::string full = RegexMatch(text, "满(\\d+)元减(\\d+)元");
    if (!full.empty()) {
      terms.threshold = TextToInt64(RegexMatch(text, "满(\\d+)元减(\\d+)元", 1));
      terms.amount = TextToInt64(RegexMatch(text, "满(\\d+)元减(\\d+)元", 2));
      return terms;
    }
    std::string amount = RegexMatch(text, "(\\d+)元无条件券", 1);
    if (!amount.empty()) terms.amount = TextToInt64(amount);
  } catch (const RegexError&) {
    // A cell the pattern engine gives up on holds no coupon terms of the export's forms; the
    // import runs on a worker thread, where the error would end the program.
    return {};
  }
  return terms;
}

std::optional<int64_t> ParseCouponDate(std::string_view text) {
  text = Trim(text);
  size_t pos = 0;
  int year = ReadDigits(text, pos, 4, 4);
  if (year < 0 || pos >= text.size() || text[pos++] != '-') return std::nullopt;
  int month = ReadDigits(text, pos, 1, 2);
  if (month < 0 || pos >= text.size() || text[pos++] != '-') return std::nullopt;
  int day = ReadDigits(text, pos, 1, 2);
  if (day < 0 || pos != text.size()) return std::nullopt;
  if (year < 1 || month < 1 || month > 12 || day < 1) return std::nullopt;
  DateTime date = EncodeDateTime({year, month, day});
  DateTimeParts check = DecodeDateTime(date);
  if (check.month != month || check.day != day) return std::nullopt;  // 2024-02-30
  return ToUnixSeconds(date);
}

TImportThread::TImportThread(TGoodCoupons& library, std::string fileName,
                             CouponImportTrigger trigger, CouponReaderSettings reader)
    : Library(library),
      FileName(std::move(fileName)),
      Trigger(trigger),
      Reader(std::move(reader)) {}

void TImportThread::Damaged(const std::string& detail, const std::string& source, bool rollback) {
  if (rollback) Rollback();
  const std::string fingerprint = CouponExportFingerprint(FileName);
  if (!fingerprint.empty()) Library.SetConfig(kDamagedExportConfig, fingerprint);
  Tell(Ansi(kCouponListDamaged), detail, source, SystemLogType::kWarning);
}

void TImportThread::NotStarted() {
  Tell(Ansi(kCouponReaderMissing) + Utf8ToAnsiText(Reader.program),
       Utf8ToAnsiText("cannot start " + Reader.program), "openXLS", SystemLogType::kError);
}

void TImportThread::WriteFailed(int code, const std::string& detail, const std::string& source,
                                bool rollback) {
  if (rollback) Rollback();
  Tell(Ansi(std::string(kCouponLibraryNotUpdated) + SqliteFailureReason(code) + kCouponLibraryKept),
       Utf8ToAnsiText(Library.FileName()) + ": " + detail, source, SystemLogType::kError);
}

void TImportThread::Tell(const std::string& message, const std::string& detail,
                         const std::string& source, SystemLogType type) {
  Library.LastImportError = message;
  const Context& context = Library.context();
  context.ui.RunBlocking([&] {
    ReportFailedStep(context, detail, source, type);
    ShowMessageBox(context.messageBoxes, message, kMessageError, kButtonOk);
  });
  // The page leaves its updating state and shows the library it kept.
  Library.DoImportComplete();
  Library.ImportEnded();
}

bool TImportThread::Rollback() {
  std::lock_guard lock(Library.DatabaseLock());
  return Library.Database().Exec("rollback");
}

void TImportThread::Execute() {
  SqliteConnection& db = Library.Database();
  std::mutex& dbLock = Library.DatabaseLock();

  if (Trigger == CouponImportTrigger::kAutomatic && CouponExportKnownDamaged(Library, FileName)) {
    // The same export as the damaged one: the daily update waits for a new one, or the user.
    Library.DoImportComplete();
    Library.ImportEnded();
    return;
  }

  ConfinedProcess reader;
  std::error_code missing;
  if (!std::filesystem::is_regular_file(FilePath(Reader.program), missing) ||
      !reader.Start({Reader.program, FileName, kCouponSheet}, Reader.limits)) {
    NotStarted();
    return;
  }
  // The frames are small: they are read from the pipe in large pieces, not one call each.
  std::vector<char> piece(64 * 1024);
  size_t pieceStart = 0, pieceEnd = 0;
  XlsRowStreamReader rows([&](char* buffer, size_t n) -> std::ptrdiff_t {
    if (pieceStart == pieceEnd) {
      std::ptrdiff_t got = reader.Read(piece.data(), piece.size(), Reader.idleTimeoutMs);
      if (got <= 0) return got;
      pieceStart = 0;
      pieceEnd = static_cast<size_t>(got);
    }
    n = std::min(n, pieceEnd - pieceStart);
    std::copy_n(piece.data() + pieceStart, n, buffer);
    pieceStart += n;
    return static_cast<std::ptrdiff_t>(n);
  });
  XlsRowStreamReader::Item item = rows.Next();
  if (item != XlsRowStreamReader::Item::kRowCount) {
    std::string reason = rows.Reason();
    ChildExit exit = reader.Kill();
    if (exit.exited && exit.code == kReaderNotRun) {
      NotStarted();
      return;
    }
    Damaged(Utf8ToAnsiText(reason + " (" + ExitText(exit) + ")"), "openXLS", false);
    return;
  }

  Library.ImportTotal = rows.RowCount();
  Library.ImportDone = 0;
  Library.DoImportWork();

  // A library file SQLite cannot use is kept aside for a look and a new one built in its place.
  if (Library.FileDamaged()) {
    std::string error;
    if (!Library.SetAsideDamagedFile(error)) {
      reader.Kill();
      WriteFailed(SQLITE_CANTOPEN, Library.FileName() + ": " + error, "delOldCouponTable", false);
      return;
    }
    WriteSystemLog(
        "delOldCouponTable",
        Utf8ToAnsiText(Library.FileName() + " was damaged; kept as " + Library.FileName() + ".bad"),
        SystemLogType::kWarning);
  }

  // The old table goes in the same transaction that fills the new one: until the commit, the
  // file keeps the previous library. It is dropped and made again under one hold of the shared
  // connection, so that a search between the two never finds the library without its table.
  std::string error, failedStep;
  int code = SQLITE_OK;
  std::optional<SqliteStatement> insert;
  {
    std::lock_guard lock(dbLock);
    if (!db.Exec("begin immediate") ||
        (db.TableExists("coupons") && !db.Exec("drop table coupons"))) {
      failedStep = "delOldCouponTable";
    } else if (!db.Exec(kCreateCouponsTable)) {
      failedStep = "createNewCouponTable";
    } else {
      insert.emplace(db, kInsertCoupon);
      if (!insert->ok()) failedStep = "createNewCouponTable";
    }
    if (!failedStep.empty()) {
      error = db.LastError();
      code = db.LastErrorCode();
      insert.reset();
    }
  }
  if (!failedStep.empty()) {
    reader.Kill();
    WriteFailed(code, error, failedStep, true);
    return;
  }

  const std::string tmallText = "天猫";
  // Progress by the clock and without waiting: the user-interface thread paints a few times a
  // second whatever the sheet's size, and a busy one does not hold the import up.
  auto nextReport = std::chrono::steady_clock::now() + kProgressInterval;
  std::string damage;
  while ((item = rows.Next()) == XlsRowStreamReader::Item::kRow) {
    const XlsRow& cells = rows.Row();
    if (!cells[kId] || !cells[kPlatform] || !cells[kCouponText]) {
      damage = "cannot read row " + std::to_string(Library.ImportDone + 2) + " of the sheet";
      break;
    }
    if (cells[kId]->empty()) break;
    CouponTerms terms = ParseCouponText(Utf8ToAnsiText(cells[kCouponText]->Text()));

    bool readable = true;
    for (int column : {kTitle, kImage, kClass, kLink, kPrice, kRate, kCouponId, kCouponSurplus,
                       kCouponStart, kCouponEnd, kCouponUrl, kUrl}) {
      readable = readable && cells[column].has_value();
    }
    std::optional<int64_t> idValue = IntegerOf(*cells[kId]);
    // A row without a whole-number id cannot be stored; like a failed insert it is skipped.
    if (readable && idValue) {
      auto text = [&](int column) { return cells[column]->Text(); };
      std::optional<int64_t> surplus = IntegerOf(*cells[kCouponSurplus]);
      SqliteStatement& row = *insert;
      row.BindInt64(1, *idValue);
      row.BindText(2, text(kTitle));
      row.BindText(3, Utf8ToAnsiText(text(kImage)));
      row.BindText(4, text(kClass));
      row.BindText(5, Utf8ToAnsiText(text(kLink)));
      BindOptional(row, 6, NumberOf(*cells[kPrice]));
      BindOptional(row, 7, NumberOf(*cells[kRate]));
      row.BindInt64(8, cells[kPlatform]->Text() == tmallText ? 1 : 0);
      row.BindText(9, Utf8ToAnsiText(text(kCouponId)));
      if (surplus) {
        row.BindInt64(10, *surplus);
      } else {
        row.BindNull(10);
      }
      row.BindDouble(11, static_cast<double>(terms.amount));
      row.BindDouble(12, static_cast<double>(terms.threshold));
      // A cell that is not a date of the export's form is stored as 0.
      row.BindInt64(13, ParseCouponDate(text(kCouponStart)).value_or(0));
      row.BindInt64(14, ParseCouponDate(text(kCouponEnd)).value_or(0));
      row.BindText(15, Utf8ToAnsiText(text(kCouponUrl)));
      row.BindText(16, Utf8ToAnsiText(text(kUrl)));
      std::lock_guard lock(dbLock);
      // A repeated id skips the row (the first row with an id wins); any other failure (a full
      // disk, an I/O error) ends the import, as SQLite may have ended the transaction itself.
      const int rc = row.Step();
      if (rc != SQLITE_DONE && !IsConstraintFailure(rc)) {
        code = db.LastErrorCode();
        error = db.LastError();
      }
      row.Reset();
    }
    if (!error.empty()) break;
    ++Library.ImportDone;
    if (const auto now = std::chrono::steady_clock::now(); now >= nextReport) {
      nextReport = now + kProgressInterval;
      Library.PostImportWork();
    }
  }
  if (!error.empty()) {
    reader.Kill();
  } else if (item == XlsRowStreamReader::Item::kEnd) {
    // Every row arrived; the reader must still end by itself and well.
    ChildExit exit = reader.Wait();
    if (!exit.Success()) damage = ExitText(exit);
  } else if (item != XlsRowStreamReader::Item::kRow) {
    damage = rows.Reason() + " (" + ExitText(reader.Kill()) + ")";
  } else {
    // The rows after the first empty id are not needed.
    reader.Kill();
  }
  // The last report is exact.
  Library.DoImportWork();
  {
    std::lock_guard lock(dbLock);
    insert.reset();
  }
  if (!error.empty()) {
    WriteFailed(code, error, "getNewData", true);
    return;
  }
  if (!damage.empty()) {
    Damaged(Utf8ToAnsiText(damage), "getNewData", true);
    return;
  }
  // The date goes in the rows' transaction: a process killed at any point leaves the new rows
  // with their date or the old rows with theirs.
  bool committed;
  {
    std::lock_guard lock(dbLock);
    committed = !db.InAutocommit();
  }
  committed = committed &&
              Library.SetConfig("lastUpdate", std::to_string(ToUnixSeconds(NowLocal()))) &&
              Library.SetConfig(kDamagedExportConfig, "");
  if (committed) {
    std::lock_guard lock(dbLock);
    committed = db.Exec("commit");
  }
  if (!committed) {
    std::lock_guard lock(dbLock);
    code = db.LastErrorCode();
    error = db.LastError();
  }
  if (!committed) {
    // Nothing was replaced: the previous library and its time stay.
    WriteFailed(code, error, "getNewData", true);
    return;
  }
  Library.LastImportError.clear();
  Library.context().ui.RunBlocking([this] {
    Library.Search("");
    if (Library.OnImportComplete) Library.OnImportComplete(Library);
  });
  Library.ImportEnded();
}

bool ImportCouponList(TGoodCoupons& library, const std::string& fileName,
                      CouponImportTrigger trigger, CouponReaderSettings reader) {
  return library.StartImport([fileName, trigger, reader = std::move(reader)](TGoodCoupons& target) {
    TImportThread(target, fileName, trigger, reader).Execute();
  });
}

}  // namespace ravonde
