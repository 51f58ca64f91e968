#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "alimama/alimama.h"
#include "alimama/cookie_capture.h"
#include "alimama/platform_fixture.h"
#include "alimama/platform_request.h"
#include "app/session.h"
#include "platform/fake/memory_clipboard.h"
#include "support/platform_sim.h"
#include "support/servers.h"
#include "support/service_process.h"
#include "support/test_context.h"

namespace ravonde::testing {

// Ids of the simulator's link pages (tools/platform-sim/link_routes.cpp).
inline std::string ShopActivity(int n) {
  return "5c0a00000000000000000000000000" + std::string(n < 10 ? "0" : "") + std::to_string(n);
}
inline std::string LandingActivity(int n) {
  return "1a0d00000000000000000000000000" + std::string(n < 10 ? "0" : "") + std::to_string(n);
}

// Items of the test catalogue that the service answers "item" and "auction" from.
inline constexpr int64_t kDressItem = 560000000564;      // Tmall, 164.9
inline constexpr int64_t kNutsItem = 560000016603;       // Taobao, 49.8
inline constexpr int64_t kHtmlTitleItem = 530000000001;  // its title holds HTML

// One simulator and one service (with the test catalogue) for the test program. Every test starts
// from a reset simulator, recording presenters and short bounds.
class LinksTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite();
  static void TearDownTestSuite();
  void SetUp() override;
  void TearDown() override;

  static PlatformSim& Sim() { return servers_->Sim(); }
  static ServiceProcess& Service() { return servers_->Service(); }
  // An address of a host role, https unless asked otherwise.
  static std::string Url(const std::string& role, const std::string& pathAndQuery,
                         const std::string& scheme = "https") {
    return Sim().Url(role, scheme, pathAndQuery);
  }
  // The walk and platform requests of this test: attempts of 2 s, 3 failures, no pause.

  RecordingBoxes boxes_;
  RecordingCrashes crashes_;
  TestContext test_{&boxes_, &crashes_, suiteSettings_};
  BuildSettings& settings_ = test_.settings;
  Session& session_ = test_.session;
  const Context& context_ = test_.context;
  TAlimama client_{context_};

 private:
  static BuildSettings suiteSettings_;
  static std::unique_ptr<TempDir> catalogue_;
  static std::unique_ptr<TestServers> servers_;
};

// The address as a query parameter value.
std::string Escaped(const std::string& text);

}  // namespace ravonde::testing
