// download as a user runs it: bounded retries by default, and the cookie from a file.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "app/pages/coupon_library_page.h"
#include "support/oversize_server.h"
#include "support/platform_sim.h"
#include "support/run_cli.h"
#include "support/scripted_server.h"
#include "support/small_disk.h"
#include "support/temp_dir.h"

namespace ravonde::testing {
namespace {

// Without options, a download that cannot succeed ends with the error for the user after the
// coupon update's number of attempts, however the server fails.
TEST(DownloadCommand, EndsWithAnErrorAfterBoundedAttemptsByDefault) {
  TempDir dir;
  const std::string target = (dir.path() / "export.xls").string();

  // Nothing listens: the size cannot be asked for.
  const std::string dead =
      "http://127.0.0.1:" + std::to_string(UnusedLoopbackPort()) + "/export.xls";
  CliResult refused = RunCli({"download", dead, target});
  EXPECT_EQ(refused.status, 1);
  EXPECT_NE(refused.err.find("error 100: 0-"), std::string::npos) << refused.err;

  // The size is 0 and every body is endless: no block can ever be right.
  OversizeServer endless([](const std::string& method) {
    return std::string(method == "HEAD" ? "HTTP/1.1 200 OK\r\nContent-Length: 0"
                                        : "HTTP/1.1 200 OK");
  });
  CliResult failed = RunCli({"download", endless.Url("/export.xls"), target, "--quiet"});
  EXPECT_EQ(failed.status, 1);
  EXPECT_NE(failed.err.find("error 102: ===== Thread Error"), std::string::npos) << failed.err;
  std::vector<std::string> methods = endless.Methods();
  ASSERT_FALSE(methods.empty());
  EXPECT_EQ(methods.front(), "HEAD");
  EXPECT_EQ(std::count(methods.begin(), methods.end(), "GET"), kCouponDownloadRetries + 1);
  // A download that failed leaves no file, whole or partial.
  EXPECT_FALSE(std::filesystem::exists(target));
  EXPECT_FALSE(std::filesystem::exists(target + ".part"));
}

// The session cookie is a secret: never on the command line, only from a file of the user's that
// nobody else can read.
TEST(DownloadCommand, TakesTheCookieFromAFileOnlyItsOwnerCanRead) {
  PlatformSim sim;
  TempDir dir;
  const std::string source(300000, 'c');
  WriteFileBytes(dir.path() / "source.xls", source);
  sim.Scenario("coupon-export", {{"file", (dir.path() / "source.xls").string()}});
  const std::string url = sim.Url("publisher", "http", "/coupon/qq/export.json?adzoneId=1");
  const std::string target = (dir.path() / "export.xls").string();
  auto cookieFile = [&](const std::string& name, mode_t mode) {
    std::string path = (dir.path() / name).string();
    WriteFileBytes(path, "cookie2=abc; _tb_token_=t1\n");
    chmod(path.c_str(), mode);
    return path;
  };

  EXPECT_EQ(RunCli({"download", url, target, "--cookie", "cookie2=abc"}).status, 2);
  CliResult shared = RunCli({"download", url, target, "--cookie-file", cookieFile("open", 0644)});
  EXPECT_EQ(shared.status, 1);
  EXPECT_NE(shared.err.find("chmod 600"), std::string::npos) << shared.err;
  EXPECT_TRUE(sim.Log().empty()) << "nothing is fetched without a cookie that is kept secret";

  CliResult done =
      RunCli({"download", url, target, "--quiet", "--cookie-file", cookieFile("secret", 0600)});
  ASSERT_EQ(done.status, 0) << done.err;
  EXPECT_TRUE(ReadFileBytes(target) == source);
  std::vector<nlohmann::json> requests = sim.Requests("publisher", "/coupon/qq/export.json");
  ASSERT_EQ(requests.size(), 3u);  // HEAD and two blocks
  for (const nlohmann::json& request : requests) {
    EXPECT_EQ(LoggedHeader(request, "Cookie"), "cookie2=abc; _tb_token_=t1");
  }
}

// A folder on a full disk: the download fails, and the file that was there stays whole, with no
// partial file beside it.
TEST(DownloadCommand, AFullDiskKeepsThePreviousFile) {
  TempDir dir;
  SmallDisk disk(dir.path() / "small", "1m");
  if (!disk.mounted()) GTEST_SKIP() << "mounting a tmpfs needs root";

  PlatformSim sim;
  const std::string source(3 * 1024 * 1024, 'n');
  WriteFileBytes(dir.path() / "source.xls", source);
  sim.Scenario("coupon-export", {{"file", (dir.path() / "source.xls").string()}});
  const std::string url = sim.Url("publisher", "http", "/coupon/qq/export.json?adzoneId=1");
  const std::string target = disk.folder() + "export.xls";
  const std::string previous(200 * 1024, 'p');
  WriteFileBytes(target, previous);

  CliResult full = RunCli({"download", url, target, "--quiet", "--retries", "1"});
  EXPECT_EQ(full.status, 1);
  EXPECT_NE(full.err.find("error "), std::string::npos) << full.err;
  EXPECT_TRUE(ReadFileBytes(target) == previous) << "the previous file was damaged";
  EXPECT_FALSE(std::filesystem::exists(target + ".part"));
}

}  // namespace
}  // namespace ravonde::testing
