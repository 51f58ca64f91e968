// The account subcommands of ravonde-cli against the simulator and the service.
#ifndef _WIN32
#include <sys/stat.h>
#endif

#include <memory>
#include <string>

#include "account_fixture.h"
#include "base/file_path.h"
#include "support/run_cli.h"
#include "support/scoped_env.h"
#include "support/temp_dir.h"

namespace ravonde::testing {
namespace {

// Runs the command-line program with a settings file for the suite's servers and a cookie file in
// a temporary folder that belongs to the one test.
class AccountCliTest : public AccountTest {
 protected:
  void SetUp() override {
    AccountTest::SetUp();
    settingsFile_ = std::make_unique<ScopedEnv>("RAVONDE_SETTINGS", CliSettingsFile().c_str());
    // The line break at the end is deliberate: the subcommands have to accept a cookie file that
    // ends in one, as an editor leaves it.
    cookieFile_ = SecretFile("cookie", DemoCookie() + "\n");
  }
  void TearDown() override {
    settingsFile_.reset();
    AccountTest::TearDown();
  }
  // A file only its owner can read, as the subcommands ask for secrets (on POSIX: on Windows the
  // user's folders are closed to others).
  std::string SecretFile(const std::string& name, const std::string& text, int mode = 0600) {
    std::string path = PathText(dir_.path() / name);
    WriteFileBytes(FilePath(path), text);
#ifndef _WIN32
    // An explicit chmod sets the exact mode, whatever the process's umask made of the new file.
    chmod(path.c_str(), static_cast<mode_t>(mode));
#else
    (void)mode;
#endif
    return path;
  }

  TempDir dir_;
  std::unique_ptr<ScopedEnv> settingsFile_;
  std::string cookieFile_;
};

TEST_F(AccountCliTest, AccountSitesOrdersAndPromotion) {
  CliResult account = RunCli({"account", "--cookie-file", cookieFile_});
  EXPECT_EQ(account.status, 0) << account.err;
  EXPECT_EQ(account.out,
            "member: 123456789\nnick: 测试账号\ncurMonthTotal: 1234.56\nyesterdayTotal: 78.90\n");

  CliResult zones = RunCli({"zones", "--cookie-file", cookieFile_});
  EXPECT_EQ(zones.status, 0) << zones.err;
  // Each site is followed by its ad zones, indented by two blanks. The first pair, 20001 and
  // 300001, is the one that promote picks below.
  EXPECT_EQ(zones.out,
            "20001\tRavonde导购\n  300001\tQQ群推广\n  300002\t微信群推广\n"
            "20002\t测试网站\n  300003\t默认推广位\n");

  Sim().Scenario("payments");
  // No end date is given, so the report covers the one day: the query checked below carries
  // 2024-05-01 as both startTime and endTime.
  CliResult payments =
      RunCli({"payments", "--from", "2024-05-01", "--status", "12", "--cookie-file", cookieFile_});
  EXPECT_EQ(payments.status, 0) << payments.err;
  // The order is paid but not settled, so its settlement time prints as "-" and its settled amount
  // as 0.00; 0.37 is the fee.
  EXPECT_EQ(payments.out,
            "2024-05-01 08:00:00\t-\t1000000000000000000\t12\t1\t19.90\t0.00\t0.37\t测试商品1\n");
  EXPECT_NE(Sim()
                .Requests("publisher", "/report/getTbkPaymentDetails.json")
                .at(0)["query"]
                .get<std::string>()
                .find("startTime=2024-05-01&endTime=2024-05-01&payStatus=12&queryType=1&toPage=1"),
            std::string::npos);

  // The account's first ad zone, and a token from an authorisation with the marketplace cookies.
  std::string taobao = SecretFile("taobao", MarketplaceSignOnCookies(Sim(), "demo", "demo"));
  std::string item = std::to_string(CatalogueProduct(true)["id"].get<int64_t>());
  // Without --site and --zone the command has to find the ad zone itself, and --uid is not needed
  // because the second cookie file provides the authorisation.
  CliResult promote =
      RunCli({"promote", item, "--cookie-file", cookieFile_, "--taobao-cookie-file", taobao});
  EXPECT_EQ(promote.status, 0) << promote.err;
  // The pid joins member, site and zone: 123456789, 20001 and 300001.
  EXPECT_NE(promote.out.find("pid=mm_123456789_20001_300001\n"), std::string::npos) << promote.out;
  EXPECT_NE(promote.out.find("\nsite: 20001\nzone: 300001\n"), std::string::npos);

  // Needs no cookie file. Only the enclosing signs are checked, because the text between them is
  // the service's choice.
  CliResult token = RunCli({"taotoken", "https://s.click.taobao.com/t?e=1", "好物", "--uid", "5"});
  EXPECT_EQ(token.status, 0) << token.err;
  EXPECT_TRUE(token.out.starts_with("￥") && token.out.ends_with("￥\n")) << token.out;
}

TEST_F(AccountCliTest, RefusesSecretsOthersCanReadAndReportsFailures) {
#ifndef _WIN32
  std::string open = SecretFile("open", DemoCookie(), 0644);
  CliResult shared = RunCli({"account", "--cookie-file", open});
  EXPECT_EQ(shared.status, 1);
  EXPECT_NE(shared.err.find("chmod 600"), std::string::npos) << shared.err;
  // SetUp reset the simulator, so an empty log shows that the file was refused before any request
  // went out.
  EXPECT_TRUE(Sim().Log().empty()) << "nothing is sent with a cookie others can read";
#endif
  CliResult folder = RunCli({"account", "--cookie-file", PathText(dir_.path())});
  EXPECT_EQ(folder.status, 1) << "a folder is no cookie file";
  EXPECT_TRUE(Sim().Log().empty());

  // Status 2 marks a wrong command line, while status 1 marks a command that was understood but
  // failed.
  EXPECT_EQ(RunCli({"payments", "--cookie-file", cookieFile_}).status, 2) << "needs --from";
  EXPECT_EQ(RunCli({"payments", "--from", "1.5.2024", "--cookie-file", cookieFile_}).status, 2);

  // Site, zone and uid are all given, so the authorisation is the one thing left to fail on.
  CliResult noToken = RunCli({"promote", "42", "--site", "44", "--zone", "33", "--uid", "5"});
  EXPECT_EQ(noToken.status, 1);
  EXPECT_NE(noToken.err.find("authorisation"), std::string::npos) << noToken.err;

  // The cookie file itself is acceptable here; it is the simulator that now answers that nobody is
  // signed in.
  Sim().Scenario("context-no-login");
  CliResult signedOut = RunCli({"zones", "--cookie-file", cookieFile_});
  EXPECT_EQ(signedOut.status, 1);
  EXPECT_NE(signedOut.err.find("no signed-in account"), std::string::npos) << signedOut.err;
}

}  // namespace
}  // namespace ravonde::testing
