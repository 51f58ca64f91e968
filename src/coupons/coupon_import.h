#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <thread>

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

class TImportThread;

// The imports of coupon exports into one library: one at a time, each on a worker thread of its
// own that runs the reader process and reports progress on the user-interface thread (the
// context's dispatcher runs the callbacks). The library outlives its importer.
class TCouponImporter {
 public:
  using ImportWorkCallback =
      std::function<void(TCouponImporter& sender, int64_t done, int64_t total)>;
  using ImportCompleteCallback = std::function<void(TCouponImporter& sender)>;

  explicit TCouponImporter(TGoodCoupons& library);
  // Waits for a running import to end.
  ~TCouponImporter();
  TCouponImporter(const TCouponImporter&) = delete;
  TCouponImporter& operator=(const TCouponImporter&) = delete;

  // Starts the import of the spreadsheet into the library and returns at once. The new table
  // replaces the old one in a single transaction, so a failed or interrupted import leaves the
  // previous library as it was. False when an import is already running.
  bool Import(const std::string& fileName,
              CouponImportTrigger trigger = CouponImportTrigger::kManual,
              CouponReaderSettings reader = DefaultCouponReaderSettings());
  bool Importing() const { return importing_; }
  TGoodCoupons& Library() const { return library_; }

  std::atomic<int64_t> ImportTotal{0};
  std::atomic<int64_t> ImportDone{0};
  // Why the last import changed nothing, as the user was told (ANSI); empty after one that
  // completed.
  std::string LastImportError;
  ImportWorkCallback OnImportWork;
  ImportCompleteCallback OnImportComplete;

 private:
  friend class TImportThread;

  // Run OnImportWork / OnImportComplete on the user-interface thread, waiting for them.
  void DoImportWork();
  // OnImportWork without waiting, with the counts of when it runs; while one is on its way no
  // other is queued, so a busy user-interface thread gets one, not a backlog.
  void PostImportWork();
  void DoImportComplete();
  // The worker ends (the last thing it does).
  void ImportEnded() { importing_ = false; }

  TGoodCoupons& library_;
  std::atomic<bool> importing_{false};
  std::atomic<bool> workPosted_{false};
  std::thread thread_;
  std::shared_ptr<const void> alive_ = std::make_shared<int>(0);
};

}  // namespace ravonde
