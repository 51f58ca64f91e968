#include "coupons/download.h"

#include <gtest/gtest.h>
#include <httplib.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <map>
#include <mutex>
#include <optional>
#include <random>
#include <set>
#include <thread>

#include "app/pages/coupon_library_page.h"
#include "base/build_settings.h"
#include "base/picture_decoder.h"
#include "coupon_fixtures.h"
#include "coupons/coupon_import.h"
#include "http/http_request.h"
#include "store/good_coupons.h"
#include "support/oversize_server.h"
#include "support/platform_sim.h"
#include "support/scripted_server.h"
#include "support/temp_dir.h"

namespace ravonde {
namespace {

using nlohmann::json;
using std::chrono::milliseconds;

// Pauses short enough for many cases in a row; the bounds stay those of the policy.
constexpr RetryPolicy kQuickRetry = {.maxAttempts = 0,
                                     .firstPause = milliseconds(20),
                                     .factor = 2.0,
                                     .maxPause = milliseconds(100),
                                     .jitter = 0.5,
                                     .totalTime = milliseconds(5000)};

// A loopback server of a resource, HEAD and byte ranges included, that fails every GET with
// 503 from its first GET on for `downFor` (for good when not given), and counts the GETs and
// the connections they came on.
class FlakyServer {
 public:
  FlakyServer(std::string body, std::optional<milliseconds> downFor) : downFor_(downFor) {
    server_.Get("/export.xls", [this, body = std::move(body)](const httplib::Request& req,
                                                              httplib::Response& res) {
      // The size is always told.
      if (req.method == "HEAD") {
        res.set_content(body, "application/vnd.ms-excel");
        return;
      }
      ++gets_;
      {
        std::lock_guard lock(portsLock_);
        ports_.insert(req.remote_port);
      }
      auto now = std::chrono::steady_clock::now();
      std::call_once(firstGet_, [&] { downSince_ = now; });
      if (!downFor_ || now - downSince_ < *downFor_) {
        ++failedGets_;
        res.status = 503;
        return;
      }
      res.set_content(body, "application/vnd.ms-excel");
    });
    server_.set_keep_alive_max_count(1000);
    // The connections the download leaves in the pool hold a server thread each until then:
    // short, so that stopping the server does not wait long for them.
    server_.set_keep_alive_timeout(1);
    port_ = server_.bind_to_any_port("127.0.0.1");
    thread_ = std::thread([this] { server_.listen_after_bind(); });
    for (int i = 0; i < 5000 && !server_.is_running(); ++i) {
      std::this_thread::sleep_for(milliseconds(1));
    }
  }
  ~FlakyServer() {
    server_.stop();
    thread_.join();
  }
  std::string Url() const { return "http://127.0.0.1:" + std::to_string(port_) + "/export.xls"; }
  int Gets() const { return gets_; }
  int FailedGets() const { return failedGets_; }
  size_t Connections() {
    std::lock_guard lock(portsLock_);
    return ports_.size();
  }

 private:
  httplib::Server server_;
  std::optional<milliseconds> downFor_;
  std::once_flag firstGet_;
  std::chrono::steady_clock::time_point downSince_;
  std::atomic<int> gets_{0};
  std::atomic<int> failedGets_{0};
  std::mutex portsLock_;
  std::set<int> ports_;
  int port_ = 0;
  std::thread thread_;
};

// What a download reported, in the order the user-interface thread saw it.
struct DownloadRun {
  struct Block {
    int slot;
    long long start, end;
  };
  int starts = 0;
  std::vector<int64_t> sizes;
  bool downloaded = false;
  std::vector<std::pair<int, std::string>> errors;  // level 0: code, text
  std::vector<Block> blocks;                        // in the order the workers started
  int failedAttempts = 0;                           // the trace lines of failed attempts
  size_t mostRunning = 0;
  bool slotsReusedInOrder = true;  // a block started only on a slot whose worker had ended
  std::set<int> slots;
};

class DownloadTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    sim = new testing::PlatformSim();
    BuildSettings settings = LoadBuildSettings(sim->SettingsFile());
    settings.serviceHost = "127.0.0.1:9";
    suiteSettings = new BuildSettings(settings);
  }
  static void TearDownTestSuite() {
    delete sim;
    sim = nullptr;
    delete suiteSettings;
    suiteSettings = nullptr;
  }
  void SetUp() override {
    sim->Reset();
    ui.settings = *suiteSettings;
  }

  // Serves `size` bytes of a fixed pattern as the export; returns them.
  std::string Serve(size_t size) {
    std::string bytes(size, '\0');
    std::mt19937 random(static_cast<unsigned>(size));
    for (char& b : bytes) b = static_cast<char>(random());
    testing::WriteFileBytes(dir.path() / "source.bin", bytes);
    sim->Scenario("coupon-export", {{"file", testing::NativePath(dir.path() / "source.bin")}});
    return bytes;
  }

  std::string Url() const {
    return sim->Url("publisher", "http", "/coupon/qq/export.json?adzoneId=11&siteId=22");
  }
  std::string Target() const { return (dir.path() / "target.bin").string(); }

  DownloadRun Download(const std::function<void(TDownload&)>& configure = {}) {
    DownloadRun run;
    std::set<int> running;
    TDownload d(ui.context);
    d.OnStart = [&](TDownload&) { ++run.starts; };
    d.OnSize = [&](TDownload&, int64_t size) { run.sizes.push_back(size); };
    d.OnDownloaded = [&](TDownload&) { run.downloaded = true; };
    d.OnError = [&](TDownload&, uint8_t level, const std::string& text, int code) {
      if (level == 0) run.errors.push_back({code, text});
      if (level == 255 && code == 101) ++run.failedAttempts;
      int slot = 0;
      long id = 0;
      long long start = 0, end = 0;
      if (code == 100 && std::sscanf(text.c_str(),
                                     "===== Start Thread =====\r\n ID: (%d)%ld \r\n Block: %lld "
                                     "- %lld",
                                     &slot, &id, &start, &end) == 4) {
        bool retry = std::any_of(run.blocks.begin(), run.blocks.end(),
                                 [&](const DownloadRun::Block& b) { return b.start == start; });
        if (!retry) {
          if (running.count(slot) != 0) run.slotsReusedInOrder = false;
          run.blocks.push_back({slot, start, end});
        }
        running.insert(slot);
        run.slots.insert(slot);
        run.mostRunning = std::max(run.mostRunning, running.size());
      }
      if (code == 103 || code == 102) {
        std::sscanf(text.c_str() + text.find("ID: (") + 5, "%d", &slot);
        running.erase(slot);
      }
    };
    d.SetURL(Url());
    d.SetFileName(Target());
    d.Cookie = "cookie2=abc; _tb_token_=t1";
    d.Referer = "http://referer.invalid/";
    d.Retry = kQuickRetry;
    if (configure) configure(d);
    d.Start();
    EXPECT_TRUE(ui.dispatcher.PumpUntil([&] { return d.Ended(); }, 60000));
    return run;
  }

  std::vector<json> ExportGets() const {
    std::vector<json> gets;
    for (const json& r : sim->Requests("publisher", "/coupon/qq/export.json")) {
      if (r["method"] == "GET") gets.push_back(r);
    }
    return gets;
  }

  static testing::PlatformSim* sim;
  static BuildSettings* suiteSettings;
  testing::TempDir dir;
  testing::TestUi ui;
};

testing::PlatformSim* DownloadTest::sim = nullptr;
BuildSettings* DownloadTest::suiteSettings = nullptr;

TEST_F(DownloadTest, CutsTheFileIntoBlocksOfTheBlockSize) {
  struct Case {
    size_t size;
    std::vector<std::pair<long long, long long>> blocks;
  } cases[] = {
      {262144, {{0, 262143}}},
      {524287, {{0, 262143}, {262144, 524286}}},
      {600000, {{0, 262143}, {262144, 524287}, {524288, 599999}}},
  };
  for (const Case& c : cases) {
    sim->Reset();
    std::string source = Serve(c.size);
    // Slow connections, so that the workers are seen running side by side.
    sim->Scenario("export-throttle", {{"bytesPerSecond", 1 << 20}});
    DownloadRun run = Download();
    EXPECT_TRUE(run.downloaded) << c.size;
    EXPECT_TRUE(run.errors.empty()) << c.size;
    EXPECT_EQ(run.sizes, std::vector<int64_t>{static_cast<int64_t>(c.size)});
    ASSERT_EQ(run.blocks.size(), c.blocks.size()) << c.size;
    // Workers report their start in any order.
    std::sort(run.blocks.begin(), run.blocks.end(),
              [](const auto& a, const auto& b) { return a.start < b.start; });
    for (size_t i = 0; i < c.blocks.size(); ++i) {
      EXPECT_EQ(run.blocks[i].start, c.blocks[i].first);
      EXPECT_EQ(run.blocks[i].end, c.blocks[i].second);
    }
    EXPECT_EQ(run.mostRunning, c.blocks.size());
    EXPECT_TRUE(testing::ReadFileBytes(Target()) == source) << c.size;

    // Each GET asked for its block, with the request headers of the download.
    std::set<std::string> ranges;
    for (const json& get : ExportGets()) {
      ranges.insert(testing::LoggedHeader(get, "Range"));
      EXPECT_EQ(testing::LoggedHeader(get, "Cookie"), "cookie2=abc; _tb_token_=t1");
      EXPECT_EQ(testing::LoggedHeader(get, "DNT"), "1");
      EXPECT_EQ(testing::LoggedHeader(get, "Referer"), "http://referer.invalid/");
      EXPECT_NE(testing::LoggedHeader(get, "User-Agent").find("LBBROWSER"), std::string::npos);
    }
    std::set<std::string> wanted;
    for (const auto& [start, end] : c.blocks) {
      wanted.insert("bytes=" + std::to_string(start) + "-" + std::to_string(end));
    }
    EXPECT_EQ(ranges, wanted);
  }
}

TEST_F(DownloadTest, TwelveBlocksShareFiveSlotsInOrder) {
  std::string source = Serve(12 * 262144 - 1000);
  sim->Scenario("export-throttle", {{"bytesPerSecond", 2 << 20}});
  DownloadRun run = Download();
  EXPECT_TRUE(run.downloaded);
  ASSERT_EQ(run.blocks.size(), 12u);
  // The first five blocks fill the five slots; the workers report their start in any order.
  std::vector<long long> starts;
  for (const auto& block : run.blocks) starts.push_back(block.start);
  std::vector<long long> firstFive(starts.begin(), starts.begin() + 5);
  std::sort(firstFive.begin(), firstFive.end());
  EXPECT_EQ(firstFive, (std::vector<long long>{0, 262144, 524288, 786432, 1048576}));
  std::sort(starts.begin(), starts.end());
  for (size_t i = 0; i < starts.size(); ++i) {
    EXPECT_EQ(starts[i], static_cast<long long>(i * 262144));
  }
  EXPECT_EQ(std::max_element(run.blocks.begin(), run.blocks.end(),
                             [](const auto& a, const auto& b) { return a.start < b.start; })
                ->end,
            12 * 262144 - 1001);
  EXPECT_EQ(run.slots, (std::set<int>{0, 1, 2, 3, 4}));
  EXPECT_EQ(run.mostRunning, 5u);
  EXPECT_TRUE(run.slotsReusedInOrder);
  EXPECT_TRUE(testing::ReadFileBytes(Target()) == source);
}

TEST_F(DownloadTest, EachSlotKeepsItsConnectionForAllItsBlocks) {
  std::string source(12 * 262144 - 1000, '\0');
  std::mt19937 random(12);
  for (char& b : source) b = static_cast<char>(random());
  FlakyServer server(source, milliseconds(0));
  DownloadRun run = Download([&](TDownload& d) { d.SetURL(server.Url()); });
  EXPECT_TRUE(run.downloaded);
  EXPECT_TRUE(run.errors.empty());
  EXPECT_EQ(server.Gets(), 12);
  EXPECT_LE(server.Connections(), 5u);
  EXPECT_TRUE(testing::ReadFileBytes(Target()) == source);
}

TEST_F(DownloadTest, HeadNotAllowedFetchesTheWholeResourceWithOneWorker) {
  std::string source = Serve(600000);
  sim->Scenario("export-head-status", {{"status", 405}});
  DownloadRun run = Download();
  EXPECT_TRUE(run.downloaded);
  EXPECT_EQ(run.sizes, std::vector<int64_t>{-1});
  ASSERT_EQ(run.blocks.size(), 1u);
  EXPECT_EQ(run.blocks[0].start, 0);
  EXPECT_EQ(run.blocks[0].end, 0);
  std::vector<json> gets = ExportGets();
  ASSERT_EQ(gets.size(), 1u);
  bool hasRange = false;
  testing::LoggedHeader(gets[0], "Range", &hasRange);
  EXPECT_FALSE(hasRange);
  EXPECT_TRUE(testing::ReadFileBytes(Target()) == source);
}

TEST_F(DownloadTest, AFailedProbeIsReportedWithItsStatusAndCreatesNoFile) {
  Serve(1000);
  sim->Scenario("export-head-status", {{"status", 404}});
  DownloadRun run = Download();
  EXPECT_EQ(run.starts, 1);
  EXPECT_FALSE(run.downloaded);
  EXPECT_TRUE(run.sizes.empty());
  ASSERT_EQ(run.errors.size(), 1u);
  EXPECT_EQ(run.errors[0].first, 100);
  EXPECT_EQ(run.errors[0].second.rfind("404-", 0), 0u) << run.errors[0].second;
  EXPECT_FALSE(std::filesystem::exists(Target()));
  EXPECT_TRUE(ExportGets().empty());
}

TEST_F(DownloadTest, ASizeThatIsNoNumberOrBeyondTheLargestFileEndsTheDownloadBeforeAnyFile) {
  struct Case {
    const char* length;
    std::string message;
  } cases[] = {
      {"9000000000000000000",
       "200-the file is larger than 536870912 bytes (Content-Length 9000000000000000000)"},
      {"1000000000000000",
       "200-the file is larger than 536870912 bytes (Content-Length 1000000000000000)"},
      {"536870913", "200-the file is larger than 536870912 bytes (Content-Length 536870913)"},
      {"99999999999999999999", "200-Content-Length \"99999999999999999999\" is not a size"},
      {"12abc", "200-Content-Length \"12abc\" is not a size"},
      // The client library refuses this one itself.
      {"-1", "200-Invalid Content-Length: value"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.length);
    testing::OversizeServer server([&c](const std::string&) {
      return std::string("HTTP/1.1 200 OK\r\nContent-Length: ") + c.length;
    });
    DownloadRun run = Download([&](TDownload& d) { d.SetURL(server.Url("/export.xls")); });
    EXPECT_EQ(run.starts, 1);
    EXPECT_FALSE(run.downloaded);
    EXPECT_TRUE(run.sizes.empty());
    ASSERT_EQ(run.errors.size(), 1u);
    EXPECT_EQ(run.errors[0].first, 100);
    EXPECT_EQ(run.errors[0].second, c.message);
    EXPECT_FALSE(std::filesystem::exists(Target()));
    EXPECT_EQ(server.Methods(), std::vector<std::string>{"HEAD"});
  }
}

TEST_F(DownloadTest, AnEndlessFileOfUnknownSizeEndsAtTheLargestFileWithoutRetries) {
  for (const char* headReply :
       {"HTTP/1.1 405 Method Not Allowed\r\nContent-Length: 0", "HTTP/1.1 200 OK"}) {
    SCOPED_TRACE(headReply);
    std::filesystem::remove(Target());
    testing::OversizeServer server([headReply](const std::string& method) {
      return method == "HEAD" ? std::string(headReply) : std::string("HTTP/1.1 200 OK");
    });
    DownloadRun run = Download([&](TDownload& d) {
      d.SetURL(server.Url("/export.xls"));
      d.MaxFileSize = 1 << 20;
    });
    EXPECT_EQ(run.sizes, std::vector<int64_t>{-1});
    EXPECT_FALSE(run.downloaded);
    ASSERT_EQ(run.errors.size(), 1u);
    EXPECT_EQ(run.errors[0].first, 102);
    EXPECT_NE(run.errors[0].second.find("Message: the reply is larger than 1048576 bytes"),
              std::string::npos)
        << run.errors[0].second;
    // Unlimited retries, yet the same endless body is not asked for again.
    EXPECT_EQ(server.Methods(), (std::vector<std::string>{"HEAD", "GET"}));
    // Nothing of the refused body reached a file: no file, whole or partial, is left.
    EXPECT_FALSE(std::filesystem::exists(Target()));
    EXPECT_FALSE(std::filesystem::exists(Target() + ".part"));
  }
}

TEST_F(DownloadTest, AFileThatCannotBeCreatedIsAFileError) {
  Serve(1000);
  DownloadRun run =
      Download([&](TDownload& d) { d.SetFileName(dir.folder() + "missing/target.bin"); });
  EXPECT_FALSE(run.downloaded);
  ASSERT_EQ(run.errors.size(), 1u);
  EXPECT_EQ(run.errors[0].first, 200);
}

TEST_F(DownloadTest, FaultyServersGiveTheSourceBytesOrAnErrorWithoutCompletion) {
  struct Case {
    const char* scenario;
    json params;
    bool completes;
  } cases[] = {
      {"export-ignores-range", json::object(), true},
      {"export-206-then-200", {{"partial", 2}}, true},
      {"export-cut-off", {{"times", 2}}, true},
      {"export-no-length", json::object(), true},
      {"export-failing", {{"start", 524288}, {"times", 2}}, true},
      {"export-failing", {{"start", 524288}}, false},  // a worker that keeps failing
      {"export-cut-off", {{"times", -1}}, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.scenario) + " " + c.params.dump());
    sim->Reset();
    std::filesystem::remove(Target());
    std::string source = Serve(1000000);
    sim->Scenario(c.scenario, c.params);
    DownloadRun run = Download([](TDownload& d) { d.MaxRetries = 3; });
    EXPECT_EQ(run.downloaded, c.completes);
    if (c.completes) {
      EXPECT_TRUE(run.errors.empty());
      EXPECT_TRUE(testing::ReadFileBytes(Target()) == source);
    } else {
      // One report for the user, however many workers were running.
      ASSERT_EQ(run.errors.size(), 1u);
      EXPECT_EQ(run.errors[0].first, 102);
      EXPECT_NE(run.errors[0].second.find("Thread Error"), std::string::npos);
    }
  }
}

// The program's own bound: a server that fails for a second and comes back is waited for, with
// pauses that leave it alone meanwhile, and every block arrives.
TEST_F(DownloadTest, AServerThatComesBackWithinTheDeadlineCompletesTheDownload) {
  std::string source(3 * 262144 - 100, 'x');
  std::mt19937 random(5);
  for (char& b : source) b = static_cast<char>(random());
  FlakyServer server(source, milliseconds(1000));
  DownloadRun run = Download([&](TDownload& d) {
    d.SetURL(server.Url());
    d.MaxRetries = kCouponDownloadRetries;
    d.Retry = TDownload::kDownloadRetry;
  });
  EXPECT_TRUE(run.downloaded);
  EXPECT_TRUE(run.errors.empty());
  EXPECT_TRUE(testing::ReadFileBytes(Target()) == source);
  // Each of the three blocks failed, then came; the pauses (at least a quarter, a half and a
  // whole second) let no block fail more than three times in the second the server was down.
  EXPECT_GE(server.FailedGets(), 3);
  EXPECT_LE(server.FailedGets(), 3 * 3);
  EXPECT_EQ(run.failedAttempts, server.FailedGets());
  EXPECT_EQ(server.Gets(), server.FailedGets() + 3);
}

// Whatever keeps failing, the download ends with one error for the user, no completion, and a
// number of attempts that the retry count or, without one, the deadline bounds.
TEST_F(DownloadTest, AServerThatStaysDownEndsWithOneErrorAfterBoundedAttempts) {
  const std::string source(3 * 262144 - 100, 'y');  // three blocks
  struct Case {
    const char* what;
    uint8_t maxRetries;
    int errorCode;
    int mostAttempts;  // failed attempts, all workers together
  } cases[] = {
      {"every GET fails", 2, 102, 3 * 3},
      {"every GET fails, no count", 0, 102, 3 * 40},
      {"the server is gone after the size", 2, 102, 3 * 3},
      {"nothing listens", 2, 100, 0},
      {"the size is 0 and the body endless", 2, 102, 3},
      {"the size is 0 and the body endless, no count", 0, 102, 40},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string what = c.what;
    std::filesystem::remove(Target());
    std::unique_ptr<FlakyServer> down;
    std::unique_ptr<testing::OversizeServer> endless;
    std::string url;
    if (what.starts_with("the size is 0")) {
      endless = std::make_unique<testing::OversizeServer>([](const std::string& method) {
        return std::string(method == "HEAD" ? "HTTP/1.1 200 OK\r\nContent-Length: 0"
                                            : "HTTP/1.1 200 OK");
      });
      url = endless->Url("/export.xls");
    } else if (what == "nothing listens") {
      url = "http://127.0.0.1:" + std::to_string(testing::UnusedLoopbackPort()) + "/export.xls";
    } else {
      down = std::make_unique<FlakyServer>(source, std::nullopt);
      url = down->Url();
    }
    const bool gone = what == "the server is gone after the size";
    DownloadRun run = Download([&](TDownload& d) {
      d.SetURL(url);
      d.MaxRetries = c.maxRetries;
      d.Retry.totalTime = milliseconds(1500);
      // The workers start once the size is known: their port is dead by then.
      if (gone) d.OnSize = [&](TDownload&, int64_t) { down.reset(); };
    });
    EXPECT_FALSE(run.downloaded);
    ASSERT_EQ(run.errors.size(), 1u);
    EXPECT_EQ(run.errors[0].first, c.errorCode);
    EXPECT_LE(run.failedAttempts, c.mostAttempts);
    if (c.errorCode == 102) {
      // Tried again before giving up.
      EXPECT_GT(run.failedAttempts, c.maxRetries == 0 ? 3 : 1);
      EXPECT_NE(run.errors[0].second.find("Thread Error"), std::string::npos);
    } else {
      EXPECT_FALSE(std::filesystem::exists(Target()));
    }
    // Counted where the requests arrive, too (a worker stopped in mid-request by another's
    // giving up reports no failure).
    if (down) {
      EXPECT_GE(down->Gets(), run.failedAttempts);
      EXPECT_LE(down->Gets(), c.mostAttempts);
    }
    if (endless) {
      std::vector<std::string> methods = endless->Methods();
      EXPECT_EQ(std::count(methods.begin(), methods.end(), "GET"), run.failedAttempts);
      if (c.maxRetries != 0) {
        EXPECT_EQ(methods, (std::vector<std::string>{"HEAD", "GET", "GET", "GET"}));
      }
      EXPECT_FALSE(std::filesystem::exists(Target()));
      EXPECT_FALSE(std::filesystem::exists(Target() + ".part"));
    }
  }
}

TEST_F(DownloadTest, AServerThatIgnoresRangesGivesOneWholeDownload) {
  std::string source = Serve(3 * 262144);
  sim->Scenario("export-ignores-range");
  DownloadRun run = Download();
  EXPECT_TRUE(run.downloaded);
  EXPECT_TRUE(testing::ReadFileBytes(Target()) == source);
  // Every slot may have asked once; none of them asked again.
  EXPECT_LE(ExportGets().size(), 3u);
}

TEST_F(DownloadTest, StartDoesNothingWhileBusyOrWithoutAFile) {
  Serve(1000);
  {
    TDownload d(ui.context);
    d.SetURL(Url());
    d.Start();  // no file name
    EXPECT_FALSE(d.Busy);
    d.BlockSize = 0;
    d.SetFileName(Target());
    d.Start();  // no block size
    EXPECT_FALSE(d.Busy);
  }
  EXPECT_TRUE(sim->Requests("publisher", "/coupon/qq/export.json").empty());

  sim->Scenario("export-throttle", {{"bytesPerSecond", 20000}});
  int starts = 0;
  TDownload d(ui.context);
  d.OnStart = [&](TDownload&) { ++starts; };
  d.SetURL(Url());
  d.SetFileName(Target());
  d.Start();
  EXPECT_TRUE(d.Busy);
  d.SetFileName(dir.folder() + "other.bin");  // ignored while busy
  EXPECT_EQ(d.FileName, Target());
  d.Start();
  EXPECT_TRUE(ui.dispatcher.PumpUntil([&] { return d.Ended(); }, 30000));
  EXPECT_EQ(starts, 1);
  EXPECT_EQ(sim->Requests("publisher", "/coupon/qq/export.json").size(), 2u);  // HEAD, GET
}

TEST_F(DownloadTest, TheGeneratedExportsPicturesAnswerAsPicturesOfTheSimulator) {
  // The simulator's own export, downloaded and imported as the coupon library update does it.
  sim->Scenario("coupon-export", {{"rows", 20}});
  ASSERT_TRUE(Download().downloaded);
  TGoodCoupons library(ui.context, 7, dir.folder());
  TCouponImporter importer(library);
  ASSERT_TRUE(importer.Import(Target()));
  ASSERT_TRUE(ui.dispatcher.PumpUntil([&] { return !importer.Importing(); }, 60000));
  ASSERT_TRUE(library.Search(""));
  ASSERT_GE(library.CursorSize(), 2u);

  // A card shows its picture at this address, with the size the page asks for.
  auto fetch = [](const TGoodCoupon& coupon) {
    HttpRequest request;
    request.url = coupon.image + "_210x210.jpg";
    return Perform(request);
  };
  library.First();
  TGoodCoupon first, second;
  library.ReadCurrent(first);
  library.Next();
  library.ReadCurrent(second);
  for (const TGoodCoupon& coupon : {first, second}) {
    EXPECT_EQ(coupon.image,
              sim->Url("coupon-landing", "http", "/img/" + std::to_string(coupon.id) + ".jpg"));
  }
  HttpResult picture = fetch(first);
  ASSERT_TRUE(picture.Completed()) << picture.error;
  EXPECT_EQ(picture.status, 200);
  // A JPEG picture, as the platform serves under that name, that the program can decode.
  EXPECT_EQ(picture.Header("Content-Type").value_or(""), "image/jpeg");
  std::optional<Bitmap> pixels = DecodeJpeg(picture.body);
  ASSERT_TRUE(pixels.has_value());
  EXPECT_EQ(pixels->width, 210);
  EXPECT_EQ(pixels->height, 210);
  // The same product always gets the same picture, another product another one.
  EXPECT_EQ(fetch(first).body, picture.body);
  EXPECT_NE(fetch(second).body, picture.body);

  HttpRequest missing;
  missing.url = sim->Url("coupon-landing", "http", "/img/not-an-id.jpg");
  EXPECT_EQ(Perform(missing).status, 404);
}

}  // namespace
}  // namespace ravonde
