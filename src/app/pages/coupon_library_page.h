#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "base/build_settings.h"
#include "base/date_time.h"
#include "coupons/coupon_import.h"
#include "coupons/download.h"
#include "store/good_coupons.h"

namespace ravonde {

// The coupon library page without its window: the page's markup, its category queries, the
// batches of cards, and the daily update (download, then import) with the texts it shows.
// Texts are ANSI.

// The page's document: style sheet and script, and an empty body that asks for the first row
// and the first batch of cards when it loads.
std::string CouponPageShell();

// The markup of one card. Every value from the spreadsheet is escaped, and a link that is not
// http(s) becomes "about:blank", so no row can bring markup or script into the page.
std::string GoodCouponCard(const TGoodCoupon& coupon);

// Cards per batch.
inline constexpr int kCouponBatch = 20;

// The category labels, by tag: 0 to 6 search keywords, 101 and 102 open their own queries.
struct CouponCategory {
  int tag;
  const char* label;     // UTF-8
  const char* keywords;  // UTF-8; nullptr for a query of its own
  const char* query;     // nullptr for a keyword search
};
const CouponCategory* FindCouponCategory(int tag);
// Runs the category's search or query on the library; false for a tag not in the table.
bool ApplyCouponCategory(TGoodCoupons& library, int tag);

// The label of the last update: "更新：" and the date-time, or "更新：从未".
std::string UpdateLabelText(DateTime lastUpdate);
// The library has never been imported (its "lastUpdate" is 0 or not a number).
bool NeverUpdated(DateTime lastUpdate);
// The daily rule: a library last updated before today's 10:10, once it is past 10:10.
bool AutoUpdateDue(bool updating, DateTime lastUpdate, DateTime now);
// The error box of a download report of level 0.
std::string DownloadErrorText(int code, const std::string& text);
// The second status label during an import: done / total as "%.1f%%" ("0.0%" for no rows).
std::string ImportProgressText(int64_t done, int64_t total);
// The export's address on the publisher host.
std::string CouponExportUrl(const BuildSettings& settings, int64_t adZoneId, int64_t siteId);

// Failed attempts per block that the coupon download tolerates before it reports an error.
inline constexpr uint8_t kCouponDownloadRetries = 5;

// What the update shows: the status area and the page. The desktop program implements it with
// its widgets; tests and the command-line tool record or print.
class CouponFeedView {
 public:
  virtual ~CouponFeedView() = default;
  // The status labels of the download page: 1 the step, 2 the detail.
  virtual void SetStatusLabel(int label, const std::string& text) = 0;
  // The status area's "Download" page (true) or its "Default" page.
  virtual void ShowDownloadPage(bool download) = 0;
  virtual void SetProgress(bool visible, int64_t position, int64_t maximum) = 0;
  // Rebuilds the page from the library's first row; throws std::exception on failure.
  virtual void Rebuild() = 0;
  // An update ended with a new library: a word for the user, who may be on another page by now.
  virtual void Updated() {}
};

// Where the export comes from: the platform account's session cookie and the chosen promotion
// place (the settings Loc and AdZone).
struct CouponFeedSource {
  std::string cookie;
  int64_t adZoneId = 0;
  int64_t siteId = 0;
};

// The state of the page that the user-interface thread keeps, and its update.
class TCouponFeed {
 public:
  TCouponFeed(TGoodCoupons& library, CouponFeedView& view);
  ~TCouponFeed();
  TCouponFeed(const TCouponFeed&) = delete;
  TCouponFeed& operator=(const TCouponFeed&) = delete;

  // The next batch of up to 20 cards from the cursor; empty while a batch is being made or at
  // the cursor's end. `pump` processes pending window messages after each card.
  std::string LoadMore(const std::function<void()>& pump = {});

  // Starts the download and import unless one runs (updateGC). The daily update's trigger is
  // automatic: a download that an earlier import found damaged is not imported again.
  void Update(const CouponFeedSource& source,
              CouponImportTrigger trigger = CouponImportTrigger::kManual);
  // The timer's check: starts an update when the daily rule says so.
  void Tick(const CouponFeedSource& source, DateTime now);
  // The update label's click: a notice while updating, else a question before updating.
  void ManualUpdate(const CouponFeedSource& source);
  // The search box: false, after an error box, for empty keywords; else searches and rebuilds.
  bool Search(const std::string& keywords);
  // A category label: its search or query, then the rebuild; false for a tag not in the table.
  bool Category(int tag);
  // The keywords the cards are filtered by; empty for a category or the whole library.
  const std::string& Keywords() const { return keywords_; }

  bool Updating() const { return Updating_; }
  bool Importing() const { return importer_.Importing(); }
  bool LoadingMore() const { return LoadingMore_; }
  const std::string& UpdateFile() const { return UpdateFile_; }
  TDownload* Download() { return download_.get(); }

  // The update's callbacks (public so that a window can show them as its own).
  void pOnStart();
  void pOnDownloaded();
  void pOnError(uint8_t level, const std::string& text, int code);
  void pOnImportWork(int64_t done, int64_t total);
  void pOnImportComplete();

 private:
  // Leaves the updating state; `rebuild` shows the library anew (after an import).
  void FinishUpdate(bool rebuild);

  TGoodCoupons& library_;
  CouponFeedView& view_;
  std::unique_ptr<TDownload> download_;
  // Destroyed before the library: the owner lets go of the feed before it replaces the library.
  TCouponImporter importer_;
  bool Updating_ = false;
  bool LoadingMore_ = false;
  std::string UpdateFile_;
  // After a failed download the timer leaves the update to the user until one succeeds.
  bool autoUpdateHeld_ = false;
  CouponImportTrigger trigger_ = CouponImportTrigger::kManual;
  // What the cards show, so that an import brings the same choice back on the new rows.
  int category_ = 0;
  std::string keywords_;
};

}  // namespace ravonde
