// TLS of platform requests: always verified, against the configured bundle or the system roots.
#include <gtest/gtest.h>

#include "alimama/platform_request.h"
#include "platform_fixture.h"
#include "test_ca.h"

namespace ravonde::testing {
namespace {

class PlatformHttpsTest : public PlatformTest {
 protected:
  void TearDown() override {
    ReplaceSettings(saved_);
    PlatformTest::TearDown();
  }
  void TrustOnly(const std::string& caBundle) {
    BuildSettings settings = saved_;
    settings.caBundle = caBundle;
    ReplaceSettings(settings);
  }
  BuildSettings saved_ = Settings();
};

TEST_F(PlatformHttpsTest, HostsSignedByTheTrustedCaAnswer) {
  ASSERT_EQ(Settings().caBundle, Sim().CaFile());
  for (const char* role : {"coupon-landing", "publisher", "click"}) {
    Sim().Reset();
    std::string reply = PlatformRequest(Url(role, "/echo?x=1", "https"), "", "", nullptr);
    EXPECT_NE(reply.find("\"scheme\":\"https\""), std::string::npos) << role << ": " << reply;
    EXPECT_EQ(Sim().Requests(role, "/echo").size(), 1u) << role;
  }
}

TEST_F(PlatformHttpsTest, ACertificateFromAnotherCaIsRefused) {
  TempDir dir;
  WriteFileBytes(dir.path() / "other.pem", MakeTestCa("Another CA").certificate);
  TrustOnly((dir.path() / "other.pem").string());
  EXPECT_EQ(PlatformRequest(Url("coupon-landing", "/echo", "https"), "", "", nullptr), "");
  // Refused in the handshake: no request ever reached the host.
  EXPECT_TRUE(Sim().Log().empty());
}

TEST_F(PlatformHttpsTest, WithoutABundleOnlyTheSystemRootsAreTrusted) {
  TrustOnly("");
  EXPECT_EQ(PlatformRequest(Url("mobile-shop", "/echo", "https"), "", "", nullptr), "");
  EXPECT_TRUE(Sim().Log().empty());
}

TEST_F(PlatformHttpsTest, ARedirectToHttpsIsVerifiedToo) {
  TempDir dir;
  WriteFileBytes(dir.path() / "other.pem", MakeTestCa("Another CA").certificate);
  Sim().Script(
      "click", "/t_js",
      nlohmann::json::array(
          {{{"status", 302}, {"headers", {{"Location", Url("item", "/echo", "https")}}}}}));
  EXPECT_FALSE(PlatformRequest(Url("click", "/t_js"), "", "", nullptr).empty());
  Sim().Reset();
  Sim().Script(
      "click", "/t_js",
      nlohmann::json::array(
          {{{"status", 302}, {"headers", {{"Location", Url("item", "/echo", "https")}}}}}));
  TrustOnly((dir.path() / "other.pem").string());
  EXPECT_EQ(PlatformRequest(Url("click", "/t_js"), "", "", nullptr), "");
  EXPECT_TRUE(Sim().Requests("item", "/echo").empty());
}

}  // namespace
}  // namespace ravonde::testing
