// Pictures are fetched like every other request: TLS against the configured CA, and bounded, so
// that a stalled picture host cannot hold its worker.
#include <gtest/gtest.h>
#include <httplib.h>

#include <chrono>
#include <memory>
#include <optional>
#include <string>
#include <thread>

#include "alimama/cookie_capture.h"
#include "app/session.h"
#include "base/build_settings.h"
#include "base/message_box.h"
#include "base/ui_dispatcher.h"
#include "platform/fake/memory_clipboard.h"
#include "platform/fake/recording_shell.h"
#include "sending/net_image.h"
#include "service/crash_report.h"
#include "support/scripted_server.h"
#include "support/temp_dir.h"
#include "support/test_context.h"
#include "test_ca.h"
#include "test_pictures.h"

namespace ravonde {
namespace {

// The status starts at -1, which tells a callback that reported 0 from one that did not come.
struct FetchOutcome {
  bool done = false;
  int status = -1;
  std::optional<PictureFormat> format;
  Bitmap bitmap;
};

class NetImageBoundsTest : public ::testing::Test {
 protected:
  void SetUp() override { settings_.programFolder = dir_.folder(); }

  void TearDown() override {
    // Workers use the context, so they must have ended before the fixture's members go. The 20
    // seconds only limit how long a hanging worker can hold up the test.
    EXPECT_TRUE(ui_.PumpUntil([] { return RunningNetImages() == 0; }, 20000));
  }

  // The callback writes to a local variable through a reference. That holds because the function
  // pumps the dispatcher until no worker is left before it returns.
  FetchOutcome Fetch(const std::string& url, const HttpTimeouts& timeouts = {}) {
    FetchOutcome outcome;
    auto worker = std::make_unique<TNetImage>(context_, url, [&outcome](TNetImage& sender) {
      outcome.done = true;
      outcome.status = sender.Status;
      if (sender.Picture) {
        outcome.format = sender.Picture->format;
        outcome.bitmap = sender.Picture->bitmap;
      }
    });
    // Has to be set before Start, which takes over the worker.
    worker->Timeouts = timeouts;
    TNetImage::Start(std::move(worker));
    EXPECT_TRUE(ui_.PumpUntil([] { return RunningNetImages() == 0; }, 20000));
    return outcome;
  }

  testing::TempDir dir_;
  testing::TestContext test_{nullptr, nullptr, DefaultBuildSettings()};
  // These three are references into test_, so they must stay below it, and a change to settings_
  // is a change to the settings in test_.
  BuildSettings& settings_ = test_.settings;
  QueueDispatcher& ui_ = test_.ui;
  const Context& context_ = test_.context;
};

TEST_F(NetImageBoundsTest, AnHttpsPictureFromAHostOfTheTrustedCaLoads) {
  const testing::PemPair ca = testing::MakeTestCa("Picture CA");
  // Issued for the very address used in the URL below, so that the host name check can succeed.
  const testing::PemPair certificate = testing::IssueServerCert(ca, {"127.0.0.1"});
  testing::WriteFileBytes(dir_.path() / "ca.pem", ca.certificate);
  testing::WriteFileBytes(dir_.path() / "server.pem", certificate.certificate);
  testing::WriteFileBytes(dir_.path() / "server.key", certificate.privateKey);
  // Must be in place before the fetch: the test CA is known through this setting.
  settings_.caBundle = (dir_.path() / "ca.pem").string();

  httplib::SSLServer server((dir_.path() / "server.pem").c_str(),
                            (dir_.path() / "server.key").c_str());
  ASSERT_TRUE(server.is_valid());
  const std::string png = testing::MakePng(testing::TestPattern(5, 7));
  server.Get("/b.png", [&png](const httplib::Request&, httplib::Response& response) {
    response.set_content(png, "image/png");
  });
  // The system picks a free port. Binding before the thread starts makes the number known here.
  const int port = server.bind_to_any_port("127.0.0.1");
  ASSERT_GT(port, 0);
  std::thread listener([&server] { server.listen_after_bind(); });
  // Waits in steps of 1 ms, for about 5 seconds at the least, so that the fetch and the later stop
  // meet a server that is running.
  for (int i = 0; i < 5000 && !server.is_running(); ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }

  FetchOutcome outcome = Fetch("https://127.0.0.1:" + std::to_string(port) + "/b.png");
  // Stopped and joined before the assertions, since leaving the test with a thread that is still
  // joinable would end the whole program.
  server.stop();
  listener.join();
  ASSERT_TRUE(outcome.done);
  EXPECT_EQ(outcome.status, 200);
  EXPECT_EQ(outcome.format, PictureFormat::kPng);
  EXPECT_EQ(outcome.bitmap.width, 5);
  EXPECT_EQ(outcome.bitmap.height, 7);
}

TEST_F(NetImageBoundsTest, AStalledPictureHostEndsTheFetchWithoutAPicture) {
  testing::SilentListener host;
  FetchOutcome outcome =
      Fetch("http://" + host.host() + "/a.jpg",
            {std::chrono::seconds(2), std::chrono::milliseconds(500), std::chrono::seconds(1)});
  // The callback still comes after a timeout, with status 0 and no picture, so a caller is not
  // left waiting.
  ASSERT_TRUE(outcome.done);
  EXPECT_EQ(outcome.status, 0);
  EXPECT_FALSE(outcome.format);
}

}  // namespace
}  // namespace ravonde
