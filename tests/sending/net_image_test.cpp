/*
 * Checks the background fetch of pictures against an HTTP server on loopback, first the worker
 * alone and then as part of loading HTML into TQQRichEdit. A fetch runs on its own thread and
 * hands its result over through the dispatcher, so the tests must pump ui_ until
 * RunningNetImages() is 0 before they look at anything. The server's handlers run on other threads
 * and share the request lists and the gate with the test under mutex_. Teardown has to open the
 * gate first, then let the workers end, then stop the server.
 */
#include "sending/net_image.h"
#include "alimama/cookie_capture.h"
#include "app/session.h"
#include "platform/fake/memory_clipboard.h"
#include "platform/fake/recording_shell.h"
#include "service/crash_report.h"

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <httplib.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <condition_variable>
#include <filesystem>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "base/build_settings.h"
#include "base/codepage.h"
#include "base/message_box.h"
#include "base/ui_dispatcher.h"
#include "sending/qq_rich_edit.h"
#include "support/oversize_server.h"
#include "support/temp_dir.h"
#include "support/test_context.h"
#include "test_pictures.h"

namespace ravonde {
namespace {

namespace fs = std::filesystem;

// Collects the messages instead of showing them and answers OK. The lock allows calls from a
// worker's thread, and texts() returns a copy so that the caller reads without it.
class RecordingBoxes : public MessageBoxPresenter {
 public:
  int Present(const std::string& text, MessageKind, unsigned, const std::string&) override {
    std::lock_guard lock(mutex_);
    texts_.push_back(text);
    return kIdOk;
  }
  std::vector<std::string> texts() {
    std::lock_guard lock(mutex_);
    return texts_;
  }

 private:
  std::mutex mutex_;
  std::vector<std::string> texts_;
};

// What OnDone saw.
struct Outcome {
  // The starting values cannot come from a finished fetch in these tests, so an outcome that was
  // not filled in is easy to see.
  bool done = false;
  int status = -1;
  int tag = -1;
  std::optional<PictureFormat> format;
  std::string bytes;
  Bitmap bitmap;
  std::thread::id thread;
};

// A picture server on loopback. "/slow.png" answers only once the test opens the gate.
class NetImageTest : public ::testing::Test {
 protected:
  void SetUp() override {
    settings_.programFolder = dir_.folder();

    // The three pictures differ in size, so width and height tell which one arrived.
    jpeg_ = testing::MakeJpeg(testing::TestPattern(10, 6));
    png_ = testing::MakePng(testing::TestPattern(5, 7));
    gif_ = testing::MakeGif(4, 3, 0, 0, 4, 3, true, false);
    Serve("/a.jpg", jpeg_, "image/jpeg");
    Serve("/b.png", png_, "image/png");
    Serve("/c.gif", gif_, "image/gif");
    Serve("/upper.jpg", jpeg_, "IMAGE/JPEG");
    Serve("/param.jpg", jpeg_, "image/jpeg; charset=binary");
    Serve("/broken.png", "no png here", "image/png");
    server_.Get("/moved.jpg", [this](const httplib::Request& request, httplib::Response& response) {
      Record(request);
      response.status = 302;
      response.set_header("Location", "/a.jpg");
    });
    server_.Get("/slow.png", [this](const httplib::Request& request, httplib::Response& response) {
      // Record takes mutex_ and gives it back before the next line locks it; the mutex is not
      // recursive.
      Record(request);
      std::unique_lock lock(mutex_);
      // Waiting releases the mutex, so other requests can still be recorded while this one is
      // held. The condition also covers a gate that was opened earlier.
      gateChanged_.wait(lock, [this] { return gateOpen_; });
      response.set_content(png_, "image/png");
    });
    // No route serves "/missing.jpg", so its request is recorded here, where the server comes for
    // a failed one.
    server_.set_error_handler([this](const httplib::Request& request, httplib::Response&) {
      if (request.path == "/missing.jpg") Record(request);
    });
    port_ = server_.bind_to_any_port("127.0.0.1");
    ASSERT_GT(port_, 0);
    listener_ = std::thread([this] { server_.listen_after_bind(); });
  }

  void TearDown() override {
    // A worker held at "/slow.png" could not end while the gate is shut, and the wait below would
    // run into its limit.
    OpenGate();
    // No worker may outlive the dispatcher, the settings or the server.
    EXPECT_TRUE(ui_.PumpUntil([] { return RunningNetImages() == 0; }, 20000));
    server_.stop();
    // SetUp may have stopped at its assertion before the thread was started.
    if (listener_.joinable()) listener_.join();
  }

  // The handler keeps its own copies of body and type, as it runs long after this call has
  // returned.
  void Serve(const std::string& path, const std::string& body, const std::string& type) {
    server_.Get(path,
                [this, body, type](const httplib::Request& request, httplib::Response& response) {
                  Record(request);
                  response.set_content(body, type);
                });
  }

  void Record(const httplib::Request& request) {
    std::lock_guard lock(mutex_);
    requests_.push_back(request.path);
    agents_.push_back(request.get_header_value("User-Agent"));
  }

  void OpenGate() {
    // The flag changes under the same mutex the handler waits with, so a handler about to wait
    // cannot miss the change.
    std::lock_guard lock(mutex_);
    gateOpen_ = true;
    gateChanged_.notify_all();
  }

  std::vector<std::string> Requests() {
    std::lock_guard lock(mutex_);
    return requests_;
  }

  std::string Url(const std::string& path) {
    return "http://127.0.0.1:" + std::to_string(port_) + path;
  }

  // Starts one worker and waits for its OnDone, or for it to end without one.
  Outcome Fetch(const std::string& url, int tag = 7) {
    // Filled in by the callback while PumpUntil runs below. If the worker ends without calling it,
    // "done" stays false, which is how "/broken.png" is recognised.
    Outcome outcome;
    auto worker = std::make_unique<TNetImage>(context_, url, [&outcome](TNetImage& sender) {
      outcome.done = true;
      outcome.status = sender.Status;
      outcome.tag = sender.Tag;
      outcome.thread = std::this_thread::get_id();
      if (sender.Picture) {
        outcome.format = sender.Picture->format;
        outcome.bytes = sender.Picture->bytes;
        outcome.bitmap = sender.Picture->bitmap;
      }
    });
    worker->Tag = tag;
    TNetImage::Start(std::move(worker));
    EXPECT_TRUE(ui_.PumpUntil([] { return RunningNetImages() == 0; }, 20000));
    return outcome;
  }

  // Every file below the program folder's "Images".
  std::vector<fs::path> PictureFiles() {
    std::vector<fs::path> files;
    if (!fs::exists(dir_.path() / "Images")) return files;
    for (const auto& entry : fs::recursive_directory_iterator(dir_.path() / "Images")) {
      if (entry.is_regular_file()) files.push_back(entry.path());
    }
    return files;
  }

  // mutex_ and the lists are declared below server_ and so are destroyed before it. The handlers
  // use them, which is why TearDown must have stopped the server by then.
  testing::TempDir dir_;
  RecordingBoxes boxes_;
  testing::TestContext test_{&boxes_, nullptr, DefaultBuildSettings()};
  BuildSettings& settings_ = test_.settings;
  QueueDispatcher& ui_ = test_.ui;
  const Context& context_ = test_.context;
  httplib::Server server_;
  std::thread listener_;
  int port_ = 0;
  std::string jpeg_, png_, gif_;

  std::mutex mutex_;
  std::condition_variable gateChanged_;
  bool gateOpen_ = false;
  std::vector<std::string> requests_;
  std::vector<std::string> agents_;
};

TEST_F(NetImageTest, PicturesAreDecodedByTheirContentType) {
  const struct {
    const char* path;
    int status;
    std::optional<PictureFormat> format;
    int width, height;
  } cases[] = {
      {"/a.jpg", 200, PictureFormat::kJpeg, 10, 6},
      {"/b.png", 200, PictureFormat::kPng, 5, 7},
      {"/c.gif", 200, PictureFormat::kGif, 4, 3},
      {"/upper.jpg", 200, PictureFormat::kJpeg, 10, 6},
      {"/missing.jpg", 404, std::nullopt, 0, 0},
      // Redirects are not followed.
      {"/moved.jpg", 302, std::nullopt, 0, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.path);
    Outcome outcome = Fetch(Url(c.path));
    ASSERT_TRUE(outcome.done);
    EXPECT_EQ(outcome.status, c.status);
    EXPECT_EQ(outcome.tag, 7);
    // The callback has to run on the thread that pumps the dispatcher, not on the worker's.
    EXPECT_EQ(outcome.thread, std::this_thread::get_id());
    EXPECT_EQ(outcome.format, c.format);
    EXPECT_EQ(outcome.bitmap.width, c.width);
    EXPECT_EQ(outcome.bitmap.height, c.height);
  }
  EXPECT_EQ(Fetch(Url("/b.png")).bytes, png_);
  // The order is certain because Fetch waits for each worker to end. "/moved.jpg" is not followed
  // by a request for "/a.jpg", and the last entry comes from the line above.
  EXPECT_EQ(Requests(), (std::vector<std::string>{"/a.jpg", "/b.png", "/c.gif", "/upper.jpg",
                                                  "/missing.jpg", "/moved.jpg", "/b.png"}));
  // Taken only now, since Requests() locks the same mutex.
  std::lock_guard lock(mutex_);
  for (const std::string& agent : agents_) {
    EXPECT_EQ(agent,
              "Mozilla/5.0 (Windows NT 10.0; WOW64; Trident/7.0; rv:11.0) like Gecko LBBROWSER");
  }
  // Neither the 404 nor the redirect may bring up a message.
  EXPECT_TRUE(boxes_.texts().empty());
}

// A picture address that streams for ever, or announces a size beyond any picture, ends the
// fetch without a picture instead of filling the memory.
TEST_F(NetImageTest, APictureBeyondItsCapEndsWithoutAPicture) {
  // One answer announces no length, so the cap must act while reading; the other announces a
  // length far beyond the cap.
  for (const char* length : {"", "\r\nContent-Length: 9000000000000000000"}) {
    SCOPED_TRACE(length);
    testing::OversizeServer server([length](const std::string&) {
      return std::string("HTTP/1.1 200 OK\r\nContent-Type: image/jpeg") + length;
    });
    Outcome outcome = Fetch(server.Url("/endless.jpg"));
    EXPECT_TRUE(outcome.done);
    // The status line had arrived before the fetch was given up, so 200 is still reported along
    // with no picture.
    EXPECT_EQ(outcome.status, 200);
    EXPECT_FALSE(outcome.format);
    // Reading stopped at the cap of 16 MiB; what the sockets held on top is a few MiB.
    EXPECT_LT(server.BodyBytesSent(), int64_t{48} << 20);
  }
  EXPECT_TRUE(boxes_.texts().empty());
}

TEST_F(NetImageTest, UnknownContentTypeIsToldAndBringsNoPicture) {
  // The picture itself is good. The parameter after "image/jpeg" makes the type unknown, whereas a
  // difference in case, as with "/upper.jpg", does not.
  Outcome outcome = Fetch(Url("/param.jpg"));
  ASSERT_TRUE(outcome.done);
  EXPECT_EQ(outcome.status, 200);
  EXPECT_FALSE(outcome.format);
  EXPECT_EQ(boxes_.texts(),
            std::vector<std::string>{Ansi("未能识别的图像类型：image/jpeg; charset=binary")});
}

TEST_F(NetImageTest, WorkerOfAContextHandsOverThroughItsDispatcherAndMessageBoxes) {
  QueueDispatcher own;
  RecordingBoxes ownBoxes;
  // Shares the session and settings with the fixture but has its own dispatcher and message boxes,
  // so a hand-over to the wrong ones would show.
  const Context other = MakeContext(test_.session, settings_, own, ownBoxes, test_.terminalCrashes,
                                    test_.cookies, test_.clipboard, test_.shell, test_.desktop);
  Outcome outcome;
  auto worker =
      std::make_unique<TNetImage>(other, Url("/param.jpg"), [&outcome](TNetImage& sender) {
        outcome.done = true;
        outcome.status = sender.Status;
      });
  TNetImage::Start(std::move(worker));
  // The other context's dispatcher never runs it.
  ui_.WaitPumping(300);
  // Pumping ui_ gave the worker time to finish, so a callback that had gone to the fixture's
  // dispatcher would have run by now.
  EXPECT_FALSE(outcome.done);
  ASSERT_TRUE(own.PumpUntil([&outcome] { return outcome.done; }, 20000));
  EXPECT_EQ(outcome.status, 200);
  EXPECT_EQ(ownBoxes.texts(),
            std::vector<std::string>{Ansi("未能识别的图像类型：image/jpeg; charset=binary")});
  EXPECT_TRUE(boxes_.texts().empty());
  // The worker may still be leaving the other dispatcher's hand-over: it must be gone before
  // that dispatcher is.
  EXPECT_TRUE(own.PumpUntil([] { return RunningNetImages() == 0; }, 20000));
}

TEST_F(NetImageTest, UndecodableBodyEndsWithoutCompletionAndFailedConnectionReportsNoStatus) {
  // A body that cannot be decoded brings no callback at all, unlike the refused connection below,
  // which does call back, with status 0.
  EXPECT_FALSE(Fetch(Url("/broken.png")).done);

  // A port that is bound but not listening refuses the connection.
  int sock = socket(AF_INET, SOCK_STREAM, 0);
  ASSERT_GE(sock, 0);
  // The port is left at 0, so the system picks a free one; getsockname then tells which.
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  ASSERT_EQ(bind(sock, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
  socklen_t length = sizeof address;
  ASSERT_EQ(getsockname(sock, reinterpret_cast<sockaddr*>(&address), &length), 0);
  Outcome refused = Fetch("http://127.0.0.1:" + std::to_string(ntohs(address.sin_port)) + "/a.jpg");
  // The socket stays open until the fetch is over, so that no other program can take the port and
  // answer.
  close(sock);
  ASSERT_TRUE(refused.done);
  EXPECT_EQ(refused.status, 0);
  EXPECT_FALSE(refused.format);
}

TEST_F(NetImageTest, LoadHtmlDownloadsHttpPicturesIntoImagesInTheirOwnFormat) {
  TQQRichEdit rich(context_);
  // Covers both kinds of quotes, a scheme in capitals, an https address and a missing picture.
  // Their positions 0 to 5 are the indexes used below.
  const std::string html = "<img src=\"" + Url("/a.jpg") + "\">one<img src='" + Url("/b.png") +
                           "'>two<img src=\"" + Url("/c.gif") +
                           "\"><img src=\"https://127.0.0.1:" + std::to_string(port_) +
                           "/secure.jpg\"><img src=\"HTTP://127.0.0.1:" + std::to_string(port_) +
                           "/upper.jpg\"><img src=\"" + Url("/missing.jpg") + "\">";
  ASSERT_TRUE(rich.LoadHtml(html));
  ASSERT_EQ(rich.Pictures.size(), 6u);
  ASSERT_TRUE(ui_.PumpUntil([] { return RunningNetImages() == 0; }, 20000));

  const std::string images = dir_.folder() + "Images/";
  // Indexes 3 and 5 are left out: these two keep their addresses and are checked further down.
  const struct {
    size_t index;
    const char* extension;
    const std::string& bytes;
  } stored[] = {{0, ".jpg", jpeg_}, {1, ".png", png_}, {2, ".gif", gif_}, {4, ".jpg", jpeg_}};
  for (const auto& s : stored) {
    const std::string& path = rich.Pictures[s.index];
    SCOPED_TRACE(path);
    EXPECT_EQ(path.rfind(images, 0), 0u);
    // The extension follows the picture's format, and the bytes are stored as they were received.
    EXPECT_EQ(fs::path(path).extension(), s.extension);
    EXPECT_EQ(testing::ReadFileBytes(path), s.bytes);
  }
  EXPECT_EQ(PictureFiles().size(), 4u);
  // Neither the https address nor the failed one changes.
  EXPECT_EQ(rich.Pictures[3], "https://127.0.0.1:" + std::to_string(port_) + "/secure.jpg");
  EXPECT_EQ(rich.Pictures[5], Url("/missing.jpg"));
  std::vector<std::string> requests = Requests();
  // Several workers run at once, so requests arrive in any order. "/secure.jpg" must not be among
  // them.
  std::sort(requests.begin(), requests.end());
  EXPECT_EQ(requests,
            (std::vector<std::string>{"/a.jpg", "/b.png", "/c.gif", "/missing.jpg", "/upper.jpg"}));
  // The clipboard payloads now carry the local file.
  EXPECT_NE(rich.GetQQFormat().find("filepath=\"" + rich.Pictures[1] + "\""), std::string::npos);
}

// Four contents ask for the same slow picture. While the server holds the answers, one loses its
// pictures, one gets another, one is destroyed and one stays as it was; only the last may take the
// result.
TEST_F(NetImageTest, LateCompletionLeavesReloadedOrGoneContentAlone) {
  const std::string slow = "<img src=\"" + Url("/slow.png") + "\">";

  TQQRichEdit removed(context_);
  ASSERT_TRUE(removed.LoadHtml(slow));
  ASSERT_TRUE(removed.LoadHtml("no pictures any more"));

  TQQRichEdit reloaded(context_);
  ASSERT_TRUE(reloaded.LoadHtml(slow));
  ASSERT_TRUE(reloaded.LoadHtml("<img src=\"C:\\local.jpg\">"));

  auto destroyed = std::make_unique<TQQRichEdit>(context_);
  ASSERT_TRUE(destroyed->LoadHtml(slow));
  // Destroyed while its fetch is still held, so the completion must notice that its content is
  // gone.
  destroyed.reset();

  TQQRichEdit kept(context_);
  ASSERT_TRUE(kept.LoadHtml(slow));

  // The gate opens once the four requests have reached the server, so each completion is sure to
  // come after the changes above.
  ASSERT_TRUE(ui_.PumpUntil([this] { return Requests().size() == 4; }, 20000));
  OpenGate();
  ASSERT_TRUE(ui_.PumpUntil([] { return RunningNetImages() == 0; }, 20000));

  EXPECT_TRUE(removed.Pictures.empty());
  EXPECT_EQ(removed.Text, "no pictures any more");
  EXPECT_EQ(reloaded.Pictures, std::vector<std::string>{"C:\\local.jpg"});
  // Only the one whose entry still waited for this picture wrote a file.
  ASSERT_EQ(PictureFiles().size(), 1u);
  // The entry now names the stored file, which replaces the web address.
  EXPECT_EQ(kept.Pictures, std::vector<std::string>{PictureFiles()[0].string()});
  EXPECT_EQ(testing::ReadFileBytes(kept.Pictures[0]), png_);
}

}  // namespace
}  // namespace ravonde
