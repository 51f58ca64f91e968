#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "platform/confined_process.h"
#include "platform/system_log.h"

namespace ravonde {

class TGoodCoupons;

// The amount and the threshold of a coupon text: "满99元减10元" is 10 off from 99 yuan,
// "20元无条件券" is 20 off with no threshold; any other text is 0 and 0.
struct CouponTerms {
  int64_t amount = 0;
  int64_t threshold = 0;
};
// The text is ANSI.
CouponTerms ParseCouponText(std::string_view text);

// A coupon date "yyyy-mm-dd" (month and day of one or two digits) at 00:00, as local-time Unix
// seconds; no value for any other text.
std::optional<int64_t> ParseCouponDate(std::string_view text);

// The sheet the coupon export keeps its rows in.
inline constexpr const char* kCouponSheet = "page1";

// How the import runs the spreadsheet reader, a program of its own that parses the file in a
// confined process and streams the rows back.
struct CouponReaderSettings {
  // Empty: "ravonde-xls-reader" beside the running program, else in the installed helper folder
  // (../libexec/ravonde from the programs), else, for a program of the build tree, the one the
  // build made.
  std::string program;
  ChildLimits limits;
  // A reader that sends nothing for this long is killed.
  int idleTimeoutMs = 60000;
};
CouponReaderSettings DefaultCouponReaderSettings();

// What the user sees when the reader crashes, hits a limit or cannot read the file (UTF-8).
inline constexpr const char* kCouponListDamaged =
    "好单库列表已损坏，没有导入；原来的好单库保持不变。";
// A search of a library file SQLite cannot use; the next import rebuilds it.
inline constexpr const char* kCouponLibraryDamaged = "好单库文件已损坏，更新好单库即可重建。";
// The reader program could not be started: the installation is incomplete; the path follows.
inline constexpr const char* kCouponReaderMissing =
    "无法启动表格读取程序，好单库没有导入；Ravonde安装不完整，请重新安装。程序位置：";
// A write to the library failed: kCouponLibraryNotUpdated, the reason (SqliteFailureReason),
// kCouponLibraryKept.
inline constexpr const char* kCouponLibraryNotUpdated = "好单库没有更新：";
inline constexpr const char* kCouponLibraryKept = "；原来的好单库保持不变。";

// A file's identity for the memory of damaged downloads: its size and SHA-256; empty when it
// cannot be read.
std::string CouponExportFingerprint(const std::string& fileName);
// The file is the one whose last import found it damaged.
bool CouponExportKnownDamaged(TGoodCoupons& library, const std::string& fileName);

enum class CouponImportTrigger {
  kManual,
  // The daily update: a download that an earlier import found damaged is not imported again.
  kAutomatic,
};

// Starts the import of the spreadsheet into the library on a worker thread and returns at once.
// False when an import is already running.
bool ImportCouponList(TGoodCoupons& library, const std::string& fileName,
                      CouponImportTrigger trigger = CouponImportTrigger::kManual,
                      CouponReaderSettings reader = DefaultCouponReaderSettings());

// The import worker: rebuilds table coupons of the library from the spreadsheet, reporting
// progress through the library's callbacks. The new table replaces the old one in a single
// transaction, so a failed or interrupted import leaves the previous library as it was.
class TImportThread {
 public:
  TImportThread(TGoodCoupons& library, std::string fileName,
                CouponImportTrigger trigger = CouponImportTrigger::kManual,
                CouponReaderSettings reader = DefaultCouponReaderSettings());
  // The whole import; runs on the worker thread.
  void Execute();

 private:
  // The reader failed: the previous library stays and the user is told.
  void Damaged(const std::string& detail, const std::string& source, bool rollback);
  // The reader's program is missing or could not run: a fault of the installation.
  void NotStarted();
  // SQLite failed to write (code: its result code): nothing is replaced, the user is told why.
  void WriteFailed(int code, const std::string& detail, const std::string& source, bool rollback);
  // Ends a failed import: the report to the system log and the service, the message, the end.
  void Tell(const std::string& message, const std::string& detail, const std::string& source,
            SystemLogType type);
  bool Rollback();

  TGoodCoupons& Library;
  const std::string FileName;
  const CouponImportTrigger Trigger;
  const CouponReaderSettings Reader;
};

}  // namespace ravonde
