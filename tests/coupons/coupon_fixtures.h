#pragma once

#include <filesystem>
#include <string>
#include <vector>

#include "alimama/cookie_capture.h"
#include "app/session.h"
#include "base/build_settings.h"
#include "base/message_box.h"
#include "base/ui_dispatcher.h"
#include "platform/fake/memory_clipboard.h"
#include "platform/fake/recording_shell.h"
#include "service/crash_report.h"
#include "store/good_coupons.h"
#include "support/test_context.h"

namespace ravonde::testing {

// Options of the coupon-export generator (tools/coupon-export).
struct ExportOptions {
  int rows = 1000;
  bool edgeCases = false;
  int emptyIdAt = 0;  // data row (from 1) with an empty id; 0 for none
  std::string sheet = "Page1";
  int seed = 20240501;
  std::string format = "xls";  // or "xlsx", whatever the file's name
  bool inlineStrings = false;  // .xlsx: texts in their cells, not in the shared strings
};

// Writes a generated coupon export; with `expectFile` also the JSON of the rows an import
// stores. Fails the test when the generator fails.
void GenerateCouponExport(const std::filesystem::path& file, const ExportOptions& options,
                          const std::filesystem::path& expectFile = {});

// A row for table coupons, written straight into a library file.
struct StoredCoupon {
  long long id;
  std::string title;  // UTF-8
  std::string klass;  // UTF-8
  double price;
  double couponPrice;
  double couponMinPrice;
  double rate;
  int tmall;
  std::string url;
  std::string image;
};
// Creates table coupons (replacing it) in the library file and fills it with the rows.
void WriteCouponsTable(const std::string& databaseFile, const std::vector<StoredCoupon>& rows);

// Records crash reports and message boxes instead of ending the process or asking anybody.
class RecordingPresenters : public CrashPresenter, public MessageBoxPresenter {
 public:
  void Present(const CrashReport& report) override;
  int Present(const std::string& text, MessageKind kind, unsigned buttons,
              const std::string& caption) override;

  std::vector<CrashReport> crashes;
  std::vector<std::string> boxes;
};

// A user-interface thread for the test (the test's own thread pumps the hand-overs) and a
// context around it. Crash reports go to a service that is not there: the port is closed.
struct TestUi {
  TestUi() { settings.serviceHost = "127.0.0.1:9"; }

  RecordingPresenters presenters;
  TestContext test{&presenters, &presenters};
  BuildSettings& settings = test.settings;
  QueueDispatcher& dispatcher = test.ui;
  const Context& context = test.context;
};

}  // namespace ravonde::testing
