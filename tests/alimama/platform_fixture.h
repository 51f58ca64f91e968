#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "alimama/alimama.h"
#include "alimama/cookie_capture.h"
#include "alimama/platform_request.h"
#include "app/session.h"
#include "base/build_settings.h"
#include "base/message_box.h"
#include "base/ui_dispatcher.h"
#include "platform/fake/memory_clipboard.h"
#include "platform/fake/recording_shell.h"
#include "service/crash_report.h"
#include "support/platform_sim.h"
#include "support/servers.h"
#include "support/test_context.h"

namespace ravonde::testing {

struct ShownBox {
  std::string text;
  MessageKind kind;
  unsigned buttons;
};

// Message boxes answered with a chosen button, remembered in order.
class RecordingBoxes : public MessageBoxPresenter {
 public:
  int Present(const std::string& text, MessageKind kind, unsigned buttons,
              const std::string&) override {
    shown.push_back({text, kind, buttons});
    return answer;
  }
  int answer = kIdOk;
  std::vector<ShownBox> shown;
};

class RecordingCrashes : public CrashPresenter {
 public:
  void Present(const CrashReport& report) override { reports.push_back(report); }
  std::vector<CrashReport> reports;
};

// One simulator for the test program; settings point the program at it, and every test starts
// from a reset simulator with recording presenters and short bounds.
class PlatformTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite();
  static void TearDownTestSuite();
  void SetUp() override;
  void TearDown() override;

  static PlatformSim& Sim() { return *sim_; }
  static std::string Url(const std::string& role, const std::string& pathAndQuery,
                         const std::string& scheme = "http") {
    return sim_->Url(role, scheme, pathAndQuery);
  }

  RecordingBoxes boxes_;
  RecordingCrashes crashes_;
  TestContext test_{&boxes_, &crashes_, suiteSettings_};
  BuildSettings& settings_ = test_.settings;
  QueueDispatcher& ui_ = test_.ui;
  Session& session_ = test_.session;
  MemoryClipboard& clipboard_ = test_.clipboard;
  RecordingShell& shell_ = test_.shell;
  const Context& context_ = test_.context;
  // The client in whose name requests go; its limits are FastLimits.
  TAlimama client_{context_};

 private:
  static std::unique_ptr<PlatformSim> sim_;
  static BuildSettings suiteSettings_;
};

}  // namespace ravonde::testing
