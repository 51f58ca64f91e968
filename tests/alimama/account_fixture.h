#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "alimama/alimama.h"
#include "alimama/cookie_capture.h"
#include "alimama/platform_fixture.h"
#include "base/json.h"
#include "platform/fake/no_desktop.h"
#include "support/platform_sim.h"
#include "support/servers.h"
#include "support/service_process.h"

namespace ravonde::testing {

// The cookies that a sign-on at the simulator sets, as a login window captures them: the
// login form posted with the account and password (kind 1 the portal's, kind 0 the
// marketplace's for the publisher), the redirects followed, and every cookie of the host that
// ends the sign-on taken, HttpOnly ones included. Empty when the sign-on sets none (a wrong
// password).
std::string PublisherSignOnCookies(const PlatformSim& sim, int kind, const std::string& user,
                                   const std::string& password);
std::string MarketplaceSignOnCookies(const PlatformSim& sim, const std::string& user,
                                     const std::string& password);

// The windows of the desktop program, replaced by sign-ons at the simulator: each capture logs
// in with the account given here, or gives nothing when closed is set.
class SimulatorCapture : public CookieCapture {
 public:
  explicit SimulatorCapture(const PlatformSim& sim) : sim_(sim) {}
  std::string CapturePublisherCookies(const BuildSettings& settings, int kind) override;
  std::string CaptureTaobaoCookies(const BuildSettings& settings) override;

  std::string user = "demo";
  std::string password = "demo";
  bool closed = false;  // the user closes the window
  std::vector<int> publisherKinds;
  int taobaoCaptures = 0;

 private:
  const PlatformSim& sim_;
};

// The platform simulator and the real service for the test program; every test starts from a
// reset simulator, a program Session of its own, recording presenters and the simulator capture.
class AccountTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite();
  static void TearDownTestSuite();
  void SetUp() override;
  void TearDown() override;

  static PlatformSim& Sim() { return servers_->Sim(); }
  static ServiceProcess& Service() { return servers_->Service(); }
  // A settings file with the simulator's hosts and the service, for ravonde-cli.
  static const std::string& CliSettingsFile() { return cliSettings_; }

  // The demo account's cookie as the sign-on sets it (member 123456789).
  static std::string DemoCookie();
  // client_ signed in with the demo account's cookie, as Login leaves it.
  void SignIn();
  // The requests the simulator's publisher host received for a path.
  static std::vector<nlohmann::json> Publisher(const std::string& path) {
    return Sim().Requests("publisher", path);
  }
  // A product of the service's demo catalogue that it promotes (or not).
  static const Json& CatalogueProduct(bool promotable);

  RecordingBoxes boxes_;
  RecordingShell shell_;
  RecordingCrashes crashes_;
  std::unique_ptr<SimulatorCapture> capture_ = std::make_unique<SimulatorCapture>(Sim());
  BuildSettings settings_ = suiteSettings_;
  QueueDispatcher ui_;
  Session session_;
  MemoryClipboard clipboard_;
  NoDesktop desktop_;
  const Context context_ = MakeContext(session_, settings_, ui_, boxes_, crashes_, *capture_,
                                       clipboard_, shell_, desktop_);
  TAlimama client_{context_};

 private:
  static BuildSettings suiteSettings_;
  static std::unique_ptr<TestServers> servers_;
  static std::string cliSettings_;
};

}  // namespace ravonde::testing
