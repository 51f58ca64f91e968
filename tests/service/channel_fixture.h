#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>

#include "alimama/cookie_capture.h"
#include "app/session.h"
#include "base/build_settings.h"
#include "base/message_box.h"
#include "base/ui_dispatcher.h"
#include "platform/fake/memory_clipboard.h"
#include "platform/fake/recording_shell.h"
#include "recorders.h"
#include "service/cipher.h"
#include "service/crash_report.h"
#include "service/service_channel.h"
#include "support/service_process.h"
#include "support/test_context.h"

namespace ravonde::testing {

// The channel with a fresh key and the boxes it shows recorded; each test points it at a host.
class ChannelFixture : public ::testing::Test {
 protected:
  ChannelFixture() {
    settings.serviceKey = RandomServiceKey();
    settings.programVersion = ServiceProcess::kVersion;
  }
  ~ChannelFixture() override {
    // Background exchanges must be over before their presenter and settings go.
    EXPECT_TRUE(WaitForSendThreads());
  }

  static bool WaitForSendThreads() {
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (RunningSendThreads() > 0 && std::chrono::steady_clock::now() < deadline) {
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return RunningSendThreads() == 0;
  }
  void PointAt(const std::string& host) { settings.serviceHost = host; }
  std::string Encrypt(const std::string& plain) const {
    return EncryptText(plain, settings.serviceKey);
  }

  Journal journal;
  RecordingMessageBoxes boxes{&journal};
  RecordingCrashPresenter crashes{&journal};
  TestContext test{&boxes, &crashes, DefaultBuildSettings()};
  BuildSettings& settings = test.settings;
  Session& session = test.session;
  const Context& context = test.context;
};

// The same with the real ravonde-service running and the channel pointed at it.
class ServiceFixture : public ChannelFixture {
 protected:
  ServiceFixture() { settings = service.ClientSettings(); }

  ServiceProcess service;
};

}  // namespace ravonde::testing
