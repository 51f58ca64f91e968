#include "platform_fixture.h"

#include <random>

namespace ravonde::testing {

std::unique_ptr<PlatformSim> PlatformTest::sim_;
BuildSettings PlatformTest::suiteSettings_;

void PlatformTest::SetUpTestSuite() {
  sim_ = std::make_unique<PlatformSim>();
  BuildSettings settings = LoadBuildSettings(sim_->SettingsFile());
  // Crash reports go to a service address where nothing listens, with a key of this run.
  settings.serviceHost = sim_->UnusedAddress();
  std::random_device random;
  settings.serviceKey.clear();
  for (int i = 0; i < 16; ++i) settings.serviceKey += "0123456789abcdef"[random() % 16];
  suiteSettings_ = settings;
}

void PlatformTest::TearDownTestSuite() {
  sim_.reset();
}

void PlatformTest::SetUp() {
  sim_->Reset();
  client_.RequestLimits = FastLimits();
}

void PlatformTest::TearDown() {}

}  // namespace ravonde::testing
