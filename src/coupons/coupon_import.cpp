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
#include "store/coupon_library_writer.h"
#include "store/good_coupons.h"
#include "store/sqlite_connection.h"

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

// The row as the library stores it; none for a row that cannot be stored: one with a cell the
// reader could not read, or without a whole-number id.
std::optional<CouponRecord> RecordOf(const XlsRow& cells) {
  for (int column : {kId, kTitle, kImage, kClass, kLink, kPrice, kRate, kPlatform, kCouponId,
                     kCouponSurplus, kCouponText, kCouponStart, kCouponEnd, kCouponUrl, kUrl}) {
    if (!cells[column]) return std::nullopt;
  }
  std::optional<int64_t> id = IntegerOf(*cells[kId]);
  if (!id) return std::nullopt;
  auto text = [&](int column) { return cells[column]->Text(); };
  const CouponTerms terms = ParseCouponText(Utf8ToAnsiText(text(kCouponText)));
  CouponRecord record;
  record.id = *id;
  record.title = text(kTitle);
  record.image = text(kImage);
  record.class_ = text(kClass);
  record.link = text(kLink);
  record.price = NumberOf(*cells[kPrice]);
  record.rate = NumberOf(*cells[kRate]);
  record.tmall = text(kPlatform) == "天猫";
  record.couponId = text(kCouponId);
  record.couponSurplus = IntegerOf(*cells[kCouponSurplus]);
  record.couponPrice = static_cast<double>(terms.amount);
  record.couponMinPrice = static_cast<double>(terms.threshold);
  // A cell that is not a date of the export's form is stored as 0.
  record.start = ParseCouponDate(text(kCouponStart)).value_or(0);
  record.expires = ParseCouponDate(text(kCouponEnd)).value_or(0);
  record.couponURL = text(kCouponUrl);
  record.URL = text(kUrl);
  return record;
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

// One import, on the worker thread: the reader process streams the rows of the export, the
// library's writer replaces table coupons with them, the importer hears of the progress.
class TImportThread {
 public:
  TImportThread(TCouponImporter& importer, std::string fileName, CouponImportTrigger trigger,
                CouponReaderSettings reader);
  // The whole import, step by step; each step that fails tells the user and ends the import.
  void Execute();

 private:
  bool SkipKnownDamaged();
  bool StartReader();
  bool ReadRowCount();
  // A library file SQLite cannot use is kept aside for a look and a new one built in its place.
  bool SetAsideDamagedLibrary();
  bool BeginReplace();
  // Stores the rows up to the reader's end or the first empty id; stops at a row the reader
  // could not read (damage_) or a failed write (writeFailed_).
  void CopyRows();
  // Ends the reader: a reader that sent every row must still end by itself and well.
  void EndReader();
  bool Commit();
  // The library shows the new rows, and the importer's owner hears of the end.
  void Completed();

  // The reader failed: the previous library stays and the user is told.
  void Damaged(const std::string& detail, const std::string& source, bool rollback);
  // The reader's program is missing or could not run: a fault of the installation.
  void NotStarted();
  // SQLite failed to write (code: its result code): nothing is replaced, the user is told why.
  void WriteFailed(int code, const std::string& detail, const std::string& source, bool rollback);
  // Ends a failed import: the report to the system log and the service, the message, the end.
  void Tell(const std::string& message, const std::string& detail, const std::string& source,
            SystemLogType type);
  // Fills the row stream's buffer from the reader's pipe, in large pieces: the frames are small.
  std::ptrdiff_t ReadPiece(char* buffer, size_t n);

  TCouponImporter& Importer;
  TGoodCoupons& Library;
  const std::string FileName;
  const CouponImportTrigger Trigger;
  const CouponReaderSettings Reader;

  ConfinedProcess process_;
  std::vector<char> piece_ = std::vector<char>(64 * 1024);
  size_t pieceStart_ = 0;
  size_t pieceEnd_ = 0;
  XlsRowStreamReader rows_;
  XlsRowStreamReader::Item item_ = XlsRowStreamReader::Item::kRowCount;
  TCouponLibraryWriter writer_;
  std::string damage_;
  bool writeFailed_ = false;
};

TImportThread::TImportThread(TCouponImporter& importer, std::string fileName,
                             CouponImportTrigger trigger, CouponReaderSettings reader)
    : Importer(importer),
      Library(importer.Library()),
      FileName(std::move(fileName)),
      Trigger(trigger),
      Reader(std::move(reader)),
      rows_([this](char* buffer, size_t n) { return ReadPiece(buffer, n); }),
      writer_(Library) {}

std::ptrdiff_t TImportThread::ReadPiece(char* buffer, size_t n) {
  if (pieceStart_ == pieceEnd_) {
    std::ptrdiff_t got = process_.Read(piece_.data(), piece_.size(), Reader.idleTimeoutMs);
    if (got <= 0) return got;
    pieceStart_ = 0;
    pieceEnd_ = static_cast<size_t>(got);
  }
  n = std::min(n, pieceEnd_ - pieceStart_);
  std::copy_n(piece_.data() + pieceStart_, n, buffer);
  pieceStart_ += n;
  return static_cast<std::ptrdiff_t>(n);
}

void TImportThread::Execute() {
  if (SkipKnownDamaged() || !StartReader() || !ReadRowCount() || !SetAsideDamagedLibrary() ||
      !BeginReplace()) {
    return;
  }
  CopyRows();
  EndReader();
  // The last report is exact.
  Importer.DoImportWork();
  if (writeFailed_) {
    WriteFailed(writer_.ErrorCode(), writer_.Error(), "getNewData", true);
  } else if (!damage_.empty()) {
    Damaged(Utf8ToAnsiText(damage_), "getNewData", true);
  } else if (Commit()) {
    Completed();
  }
}

bool TImportThread::SkipKnownDamaged() {
  if (Trigger != CouponImportTrigger::kAutomatic || !CouponExportKnownDamaged(Library, FileName)) {
    return false;
  }
  // The same export as the damaged one: the daily update waits for a new one, or the user.
  Importer.DoImportComplete();
  Importer.ImportEnded();
  return true;
}

bool TImportThread::StartReader() {
  std::error_code missing;
  if (!std::filesystem::is_regular_file(FilePath(Reader.program), missing) ||
      !process_.Start({Reader.program, FileName, kCouponSheet}, Reader.limits)) {
    NotStarted();
    return false;
  }
  return true;
}

bool TImportThread::ReadRowCount() {
  if (rows_.Next() != XlsRowStreamReader::Item::kRowCount) {
    ChildExit exit = process_.Kill();
    if (exit.exited && exit.code == kReaderNotRun) {
      NotStarted();
    } else {
      Damaged(Utf8ToAnsiText(rows_.Reason() + " (" + ExitText(exit) + ")"), "openXLS", false);
    }
    return false;
  }
  Importer.ImportTotal = rows_.RowCount();
  Importer.ImportDone = 0;
  Importer.DoImportWork();
  return true;
}

bool TImportThread::SetAsideDamagedLibrary() {
  if (!Library.FileDamaged()) return true;
  std::string error;
  if (!Library.SetAsideDamagedFile(error)) {
    process_.Kill();
    WriteFailed(SQLITE_CANTOPEN, Library.FileName() + ": " + error, "delOldCouponTable", false);
    return false;
  }
  WriteSystemLog(
      "delOldCouponTable",
      Utf8ToAnsiText(Library.FileName() + " was damaged; kept as " + Library.FileName() + ".bad"),
      SystemLogType::kWarning);
  return true;
}

bool TImportThread::BeginReplace() {
  const TCouponLibraryWriter::Start start = writer_.BeginReplace();
  if (start == TCouponLibraryWriter::Start::kStarted) return true;
  process_.Kill();
  WriteFailed(writer_.ErrorCode(), writer_.Error(),
              start == TCouponLibraryWriter::Start::kOldTableKept ? "delOldCouponTable"
                                                                  : "createNewCouponTable",
              true);
  return false;
}

void TImportThread::CopyRows() {
  // Progress by the clock and without waiting: the user-interface thread paints a few times a
  // second whatever the sheet's size, and a busy one does not hold the import up.
  auto nextReport = std::chrono::steady_clock::now() + kProgressInterval;
  while ((item_ = rows_.Next()) == XlsRowStreamReader::Item::kRow) {
    const XlsRow& cells = rows_.Row();
    if (!cells[kId] || !cells[kPlatform] || !cells[kCouponText]) {
      damage_ = "cannot read row " + std::to_string(Importer.ImportDone + 2) + " of the sheet";
      return;
    }
    if (cells[kId]->empty()) return;
    // A row that cannot be stored is skipped, like one whose id is there already; any other
    // failure to write ends the import.
    if (std::optional<CouponRecord> record = RecordOf(cells); record && !writer_.Insert(*record)) {
      writeFailed_ = true;
      return;
    }
    ++Importer.ImportDone;
    if (const auto now = std::chrono::steady_clock::now(); now >= nextReport) {
      nextReport = now + kProgressInterval;
      Importer.PostImportWork();
    }
  }
}

void TImportThread::EndReader() {
  if (writeFailed_) {
    process_.Kill();
  } else if (item_ == XlsRowStreamReader::Item::kEnd) {
    ChildExit exit = process_.Wait();
    if (!exit.Success()) damage_ = ExitText(exit);
  } else if (item_ != XlsRowStreamReader::Item::kRow) {
    damage_ = rows_.Reason() + " (" + ExitText(process_.Kill()) + ")";
  } else {
    // The rows after the first empty id (or an unreadable one) are not needed.
    process_.Kill();
  }
}

bool TImportThread::Commit() {
  if (writer_.Commit({{kDamagedExportConfig, ""}})) return true;
  // Nothing was replaced: the previous library and its time stay.
  WriteFailed(writer_.ErrorCode(), writer_.Error(), "getNewData", true);
  return false;
}

void TImportThread::Completed() {
  Importer.LastImportError.clear();
  Library.context().ui.RunBlocking([this] {
    Library.Search("");
    if (Importer.OnImportComplete) Importer.OnImportComplete(Importer);
  });
  Importer.ImportEnded();
}

void TImportThread::Damaged(const std::string& detail, const std::string& source, bool rollback) {
  if (rollback) writer_.Rollback();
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
  if (rollback) writer_.Rollback();
  Tell(Ansi(std::string(kCouponLibraryNotUpdated) + SqliteFailureReason(code) + kCouponLibraryKept),
       Utf8ToAnsiText(Library.FileName()) + ": " + detail, source, SystemLogType::kError);
}

void TImportThread::Tell(const std::string& message, const std::string& detail,
                         const std::string& source, SystemLogType type) {
  Importer.LastImportError = message;
  const Context& context = Library.context();
  context.ui.RunBlocking([&] {
    ReportFailedStep(context, detail, source, type);
    ShowMessageBox(context.messageBoxes, message, kMessageError, kButtonOk);
  });
  // The page leaves its updating state and shows the library it kept.
  Importer.DoImportComplete();
  Importer.ImportEnded();
}

TCouponImporter::TCouponImporter(TGoodCoupons& library) : library_(library) {}

TCouponImporter::~TCouponImporter() {
  // The worker may be waiting for the user-interface thread, which is this one.
  while (importing_) library_.context().ui.WaitPumping(10);
  if (thread_.joinable()) thread_.join();
}

bool TCouponImporter::Import(const std::string& fileName, CouponImportTrigger trigger,
                             CouponReaderSettings reader) {
  if (importing_) return false;
  if (thread_.joinable()) thread_.join();
  importing_ = true;
  thread_ = std::thread([this, fileName, trigger, reader = std::move(reader)] {
    TImportThread(*this, fileName, trigger, reader).Execute();
  });
  return true;
}

void TCouponImporter::DoImportWork() {
  library_.context().ui.RunBlocking([this] {
    if (OnImportWork) OnImportWork(*this, ImportDone, ImportTotal);
  });
}

void TCouponImporter::PostImportWork() {
  if (workPosted_.exchange(true)) return;
  library_.context().ui.Post([this, alive = std::weak_ptr<const void>(alive_)] {
    if (alive.expired()) return;
    workPosted_ = false;
    if (OnImportWork) OnImportWork(*this, ImportDone, ImportTotal);
  });
}

void TCouponImporter::DoImportComplete() {
  library_.context().ui.RunBlocking([this] {
    if (OnImportComplete) OnImportComplete(*this);
  });
}

}  // namespace ravonde
