#include "coupons/coupon_import.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <vector>

#include "base/codepage.h"
#include "base/date_time.h"
#include "base/regex.h"
#include "base/text_helpers.h"
#include "base/ui_dispatcher.h"
#include "coupons/xls_reader.h"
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

}  // namespace

CouponTerms ParseCouponText(std::string_view text) {
  CouponTerms terms;
  std::string full = RegexMatch(text, "满(\\d+)元减(\\d+)元");
  if (!full.empty()) {
    terms.threshold = TextToInt64(RegexMatch(text, "满(\\d+)元减(\\d+)元", 1));
    terms.amount = TextToInt64(RegexMatch(text, "满(\\d+)元减(\\d+)元", 2));
    return terms;
  }
  std::string amount = RegexMatch(text, "(\\d+)元无条件券", 1);
  if (!amount.empty()) terms.amount = TextToInt64(amount);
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

TImportThread::TImportThread(TGoodCoupons& library, std::string fileName)
    : Library(library), FileName(std::move(fileName)) {}

void TImportThread::Fatal(const std::string& text, const std::string& source) {
  // The report and the crash window belong to the user-interface thread; wait until it is made.
  Ui().RunBlocking([&] { ReportFatal(text, source, SystemLogType::kError); });
}

bool TImportThread::Rollback() {
  std::lock_guard lock(Library.DatabaseLock());
  return Library.Database().Exec("rollback");
}

void TImportThread::Execute() {
  SqliteConnection& db = Library.Database();
  std::mutex& dbLock = Library.DatabaseLock();

  TXLS xls;
  xls.SetFileName(FileName);
  xls.SetSheetName(kCouponSheet);
  if (!xls.Open()) {
    Fatal(Utf8ToAnsiText(xls.LastError()), "openXLS");
    Library.ImportEnded();
    return;
  }

  Library.ImportTotal = xls.RecordCount();
  Library.ImportDone = 0;
  Library.DoImportWork();

  // The old table goes in the same transaction that fills the new one: until the commit, the
  // file keeps the previous library.
  std::string error;
  {
    std::lock_guard lock(dbLock);
    if (!db.Exec("begin immediate") ||
        (db.TableExists("coupons") && !db.Exec("drop table coupons"))) {
      error = db.LastError();
    }
  }
  if (!error.empty()) {
    Rollback();
    Fatal(error, "delOldCouponTable");
    Library.DoImportComplete();
    Library.ImportEnded();
    return;
  }
  std::optional<SqliteStatement> insert;
  {
    std::lock_guard lock(dbLock);
    if (!db.Exec(kCreateCouponsTable)) {
      error = db.LastError();
    } else {
      insert.emplace(db, kInsertCoupon);
      if (!insert->ok()) error = db.LastError();
    }
  }
  if (!error.empty()) {
    {
      std::lock_guard lock(dbLock);
      insert.reset();
    }
    Rollback();
    Fatal(error, "createNewCouponTable");
    Library.DoImportComplete();
    Library.ImportEnded();
    return;
  }

  const std::string tmallText = "天猫";
  const int64_t reportStep = std::max<int64_t>(1, Library.ImportTotal / 1000);
  int64_t reported = 0;
  bool readFailed = false;
  while (!xls.Eof()) {
    XlsCell id, platform, couponText;
    if (!xls.FieldValue(kId, id) || !xls.FieldValue(kPlatform, platform) ||
        !xls.FieldValue(kCouponText, couponText)) {
      readFailed = true;
      break;
    }
    if (id.empty()) break;
    CouponTerms terms = ParseCouponText(Utf8ToAnsiText(couponText.Text()));

    XlsCell cells[22];
    bool readable = true;
    for (int column : {kTitle, kImage, kClass, kLink, kPrice, kRate, kCouponId, kCouponSurplus,
                       kCouponStart, kCouponEnd, kCouponUrl, kUrl}) {
      readable = readable && xls.FieldValue(column, cells[column]);
    }
    std::optional<int64_t> idValue = IntegerOf(id);
    // A row without a whole-number id cannot be stored; like a failed insert it is skipped.
    if (readable && idValue) {
      std::optional<int64_t> surplus = IntegerOf(cells[kCouponSurplus]);
      SqliteStatement& row = *insert;
      row.BindInt64(1, *idValue);
      row.BindText(2, cells[kTitle].Text());
      row.BindText(3, Utf8ToAnsiText(cells[kImage].Text()));
      row.BindText(4, cells[kClass].Text());
      row.BindText(5, Utf8ToAnsiText(cells[kLink].Text()));
      BindOptional(row, 6, NumberOf(cells[kPrice]));
      BindOptional(row, 7, NumberOf(cells[kRate]));
      row.BindInt64(8, platform.Text() == tmallText ? 1 : 0);
      row.BindText(9, Utf8ToAnsiText(cells[kCouponId].Text()));
      if (surplus) {
        row.BindInt64(10, *surplus);
      } else {
        row.BindNull(10);
      }
      row.BindDouble(11, static_cast<double>(terms.amount));
      row.BindDouble(12, static_cast<double>(terms.threshold));
      // A cell that is not a date of the export's form is stored as 0.
      row.BindInt64(13, ParseCouponDate(cells[kCouponStart].Text()).value_or(0));
      row.BindInt64(14, ParseCouponDate(cells[kCouponEnd].Text()).value_or(0));
      row.BindText(15, Utf8ToAnsiText(cells[kCouponUrl].Text()));
      row.BindText(16, Utf8ToAnsiText(cells[kUrl].Text()));
      std::lock_guard lock(dbLock);
      // A failed insert (a repeated id) skips the row; the first row with an id wins.
      row.Step();
      row.Reset();
    }
    ++Library.ImportDone;
    // Each report waits for the user-interface thread: one per thousandth of the sheet is
    // enough for a progress bar.
    if (Library.ImportDone - reported >= reportStep) {
      reported = Library.ImportDone;
      Library.DoImportWork();
    }
    xls.Next();
  }
  if (reported != Library.ImportDone) Library.DoImportWork();
  {
    std::lock_guard lock(dbLock);
    insert.reset();
  }
  if (readFailed) {
    Rollback();
    Fatal(Ansi("无法读取表格的第") + std::to_string(Library.ImportDone + 2) + Ansi("行"),
          "getNewData");
    Library.DoImportComplete();
    Library.ImportEnded();
    return;
  }
  bool committed;
  {
    std::lock_guard lock(dbLock);
    committed = db.Exec("commit");
  }
  xls.Close();
  if (committed) {
    Library.SetConfig("lastUpdate", std::to_string(ToUnixSeconds(NowLocal())));
  } else {
    // Nothing was replaced: the previous library and its time stay.
    Rollback();
  }
  Ui().RunBlocking([this] {
    Library.Search("");
    if (Library.OnImportComplete) Library.OnImportComplete(Library);
  });
  Library.ImportEnded();
}

bool ImportCouponList(TGoodCoupons& library, const std::string& fileName) {
  return library.StartImport(
      [fileName](TGoodCoupons& target) { TImportThread(target, fileName).Execute(); });
}

}  // namespace ravonde
