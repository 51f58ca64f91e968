// TLS of platform requests: always verified, against the configured bundle or the system roots.
#include <gtest/gtest.h>

#include "alimama/platform_request.h"
#include "platform_fixture.h"
#include "test_ca.h"

namespace ravonde::testing {
namespace {

// Sends platform requests to the simulator's https hosts while changing which certificate
// authority the settings trust. A refused connection shows in two places: the reply is empty, and
// the host's log has no request. TrustOnly switches the bundle for one test, and TearDown puts the
// saved settings back.
class PlatformHttpsTest : public PlatformTest {
 protected:
  void TearDown() override {
    settings_ = saved_;
    PlatformTest::TearDown();
  }
  // Starts from the saved settings rather than the current ones, so the bundle is the one thing
  // that differs, however often it is called.
  void TrustOnly(const std::string& caBundle) {
    BuildSettings settings = saved_;
    settings.caBundle = caBundle;
    settings_ = settings;
  }
  // Copied while the fixture is constructed, before a test body can change the settings.
  BuildSettings saved_ = settings_;
};

TEST_F(PlatformHttpsTest, HostsSignedByTheTrustedCaAnswer) {
  // States the precondition: the answers below count as proof only if the configured bundle is the
  // simulator's own.
  ASSERT_EQ(settings_.caBundle, Sim().CaFile());
  for (const char* role : {"coupon-landing", "publisher", "click"}) {
    Sim().Reset();
    std::string reply = PlatformRequest(client_, Url(role, "/echo?x=1", "https"), "", "");
    EXPECT_NE(reply.find("\"scheme\":\"https\""), std::string::npos) << role << ": " << reply;
    EXPECT_EQ(Sim().Requests(role, "/echo").size(), 1u) << role;
  }
}

TEST_F(PlatformHttpsTest, ACertificateFromAnotherCaIsRefused) {
  TempDir dir;
  WriteFileBytes(dir.path() / "other.pem", MakeTestCa("Another CA").certificate);
  TrustOnly((dir.path() / "other.pem").string());
  EXPECT_EQ(PlatformRequest(client_, Url("coupon-landing", "/echo", "https"), "", ""), "");
  // Refused in the handshake: no request ever reached the host.
  EXPECT_TRUE(Sim().Log().empty());
}

TEST_F(PlatformHttpsTest, WithoutABundleOnlyTheSystemRootsAreTrusted) {
  TrustOnly("");
  // The simulator's certificate authority is not among the system roots, so its host is refused.
  EXPECT_EQ(PlatformRequest(client_, Url("mobile-shop", "/echo", "https"), "", ""), "");
  EXPECT_TRUE(Sim().Log().empty());
}

TEST_F(PlatformHttpsTest, ARedirectToHttpsIsVerifiedToo) {
  TempDir dir;
  WriteFileBytes(dir.path() / "other.pem", MakeTestCa("Another CA").certificate);
  Sim().Script(
      "click", "/t_js",
      nlohmann::json::array(
          {{{"status", 302}, {"headers", {{"Location", Url("item", "/echo", "https")}}}}}));
  // With the right bundle the redirect is followed and answered. This makes the empty reply
  // further down attributable to the certificate and not to the redirect.
  EXPECT_FALSE(PlatformRequest(client_, Url("click", "/t_js"), "", "").empty());
  // Clears the log, which already holds the item host's request from the first pass; the redirect
  // is then scripted anew.
  Sim().Reset();
  Sim().Script(
      "click", "/t_js",
      nlohmann::json::array(
          {{{"status", 302}, {"headers", {{"Location", Url("item", "/echo", "https")}}}}}));
  TrustOnly((dir.path() / "other.pem").string());
  EXPECT_EQ(PlatformRequest(client_, Url("click", "/t_js"), "", ""), "");
  EXPECT_TRUE(Sim().Requests("item", "/echo").empty());
}

}  // namespace
}  // namespace ravonde::testing
