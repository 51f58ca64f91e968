#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>

#include "base/build_settings.h"
#include "recorders.h"
#include "service/cipher.h"
#include "service/crash_report.h"
#include "base/message_box.h"
#include "service/service_channel.h"
#include "support/service_process.h"

namespace ravonde::testing {

// The channel with a fresh key and the boxes it shows recorded; each test points it at a host.
class ChannelFixture : public ::testing::Test {
 protected:
  ChannelFixture() {
    BuildSettings s = DefaultBuildSettings();
    s.serviceKey = RandomServiceKey();
    s.programVersion = ServiceProcess::kVersion;
    ReplaceSettings(s);
    SetMessageBoxPresenter(&boxes);
    SetServiceMemberId(0);
  }
  ~ChannelFixture() override {
    // Background exchanges must be over before their presenter and settings go.
    EXPECT_TRUE(WaitForSendThreads());
    SetMessageBoxPresenter(nullptr);
    SetCrashPresenter(nullptr);
    SetChannelTimeouts({});
    SetServiceMemberId(0);
  }

  static bool WaitForSendThreads() {
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (RunningSendThreads() > 0 && std::chrono::steady_clock::now() < deadline) {
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return RunningSendThreads() == 0;
  }
  static void PointAt(const std::string& host) {
    BuildSettings s = Settings();
    s.serviceHost = host;
    ReplaceSettings(s);
  }
  static std::string Encrypt(const std::string& plain) {
    return EncryptText(plain, Settings().serviceKey);
  }

  Journal journal;
  RecordingMessageBoxes boxes{&journal};
};

// The same with the real ravonde-service running and the channel pointed at it.
class ServiceFixture : public ChannelFixture {
 protected:
  ServiceFixture() { ReplaceSettings(service.ClientSettings()); }

  ServiceProcess service;
};

}  // namespace ravonde::testing
