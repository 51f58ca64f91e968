#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "alimama/alimama.h"
#include "alimama/cookie_capture.h"
#include "app/session.h"
#include "base/currency.h"
#include "base/message_box.h"
#include "base/ui_dispatcher.h"
#include "conversion/pipeline.h"
#include "platform/fake/memory_clipboard.h"
#include "platform/fake/recording_shell.h"
#include "recording_page.h"
#include "sending/qq_rich_edit.h"
#include "service/crash_report.h"
#include "store/material_library.h"
#include "store/user_settings.h"
#include "support/platform_sim.h"
#include "support/servers.h"
#include "support/service_process.h"
#include "support/temp_dir.h"
#include "support/test_context.h"

namespace ravonde::testing {

// A product of the service's demo catalogue. Texts are ANSI.
struct CatalogueItem {
  int64_t id = 0;
  std::string title;
  Currency price;
  Currency rate;  // the commission rate the service gives with the promotion link
  bool promotable = true;
};

class RecordingBoxes : public MessageBoxPresenter {
 public:
  int Present(const std::string& text, MessageKind, unsigned, const std::string&) override {
    shown.push_back(text);
    return kIdOk;
  }
  std::vector<std::string> shown;
};

class RecordingCrashes : public CrashPresenter {
 public:
  void Present(const CrashReport& report) override { reports.push_back(report); }
  std::vector<CrashReport> reports;
};

// Whole conversions against the platform simulator and the real ravonde-service on loopback:
// one of each for the test program, the settings of the build pointing at both. Every test
// starts signed in with the service as member kMember, with site kSite and ad zone kZone
// chosen, a material library in a fresh folder and the pipeline on a recording page.
class ConversionTest : public ::testing::Test {
 protected:
  static constexpr int32_t kMember = 20240601;
  static constexpr int32_t kSite = 45;
  static constexpr int32_t kZone = 67;
  // A 32-character activity id and the seller of the coupon pages.
  static constexpr const char* kActivity = "0123456789abcdef0123456789abcdef";
  static constexpr int64_t kSeller = 2200000123;

  static void SetUpTestSuite();
  static void TearDownTestSuite();
  void SetUp() override;
  void TearDown() override;

  // A pipeline of its own for the test's objects: no result panels yet, an empty log.
  void NewPipeline();

  static PlatformSim& Sim() { return servers_->Sim(); }
  static ServiceProcess& Service() { return servers_->Service(); }
  // Products of the catalogue: promotable ones, and one that the service refuses to promote.
  static const std::vector<CatalogueItem>& Catalogue();
  static const CatalogueItem& Product(size_t index);

  // Links as they stand in a promotional text.
  static std::string ItemLink(int64_t id);
  static std::string CouponPageLink();
  // An address that leads nowhere known: its walk ends on the publisher's home page.
  static std::string OtherLink(const std::string& path = "/myunion.htm");

  // The shop coupon page answers with these remaining counts, one fetch after the other (the
  // last one for every later fetch); a count below 0 leaves the count out of the page. Every
  // fetch after the first (the coupon's details, after the walk) answers after laterDelayMs.
  void ScriptCouponPage(const std::vector<int>& remaining, int laterDelayMs = 0);
  // The coupon landing data of the two-in-one link: retStatus 0 with the item, or a refusal.
  void ScriptCouponLanding(bool accepted);

  // What the service itself gives for these requests, to compare with the pipeline's texts.
  std::string PromotionLink(int64_t itemId);
  std::string Token(const std::string& url, const std::string& title,
                    const std::string& picture = "");
  std::string ShortLink(const std::string& url, const std::string& title = "",
                        const std::string& token = "", const std::string& picture = "");
  // How many short links the service has made of this address.
  int ShortLinksOf(const std::string& url);
  // The picture address the service gives for a catalogue product.
  std::string Picture(int64_t itemId);
  // The two-in-one link built for the coupon and an item, with the publisher id.
  std::string TwoInOneLink(int64_t itemId);

  // The clipboard's three payloads as they were put.
  std::string TextPayload() { return clipboard_.RawFormat(kClipboardText).value_or("<none>"); }

  RecordingBoxes boxes_;
  RecordingCrashes crashes_;
  // The settings of the program: the simulator's hosts and the service of the test.
  TestContext test_{&boxes_, &crashes_, suiteSettings_};
  BuildSettings& build_ = test_.settings;
  Session& session_ = test_.session;
  MemoryClipboard& clipboard_ = test_.clipboard;
  RecordingShell& shell_ = test_.shell;
  const Context& context_ = test_.context;
  TAlimama alimama_{context_};
  // The member's settings, which the pipeline reads.
  TUserSettings& settings_ = session_.Member.Settings;
  TQQRichEdit rich_{clipboard_};
  RecordingPage page_;
  TempDir dir_;
  std::unique_ptr<MaterialLibrary> library_;
  std::unique_ptr<ConversionPipeline> pipeline_;

 private:
  static std::unique_ptr<TestServers> servers_;
  static BuildSettings suiteSettings_;
};

// A text's ANSI bytes from UTF-8 and back, for readable expectations.
std::string A(const std::string& utf8);
std::string U(const std::string& ansi);

}  // namespace ravonde::testing
