// Failed steps and crashes: the system log entry, the report that reaches the service and the
// crash window's place after the error box.
#include <syslog.h>

#include <random>
#include <string>
#include <vector>

#include "base/codepage.h"
#include "channel_fixture.h"
#include "platform/executable_path.h"
#include "support/scripted_server.h"
#include "syslog_capture.h"

namespace ravonde::testing {
namespace {

using CrashReportTest = ServiceFixture;

// The system log is shared with other programs and earlier runs. Two random numbers make the text
// unique enough to find just the entry of this run.
std::string Marker() {
  std::random_device random;
  return "probe-" + std::to_string(random()) + "-" + std::to_string(random());
}

TEST_F(CrashReportTest, AFailedStepWritesOneSystemLogEntryAndReportsWithUserZero) {
  SyslogCapture capture;
  // Without a way to read the log back, the test fails if logFree() holds and is skipped with the
  // reason otherwise.
  if (capture.mode() == SyslogCapture::Mode::kNone) {
    if (capture.logFree()) FAIL() << "cannot read back the system log: " << capture.problem();
    GTEST_SKIP() << capture.problem();
  }
  RecordingCrashPresenter& crash = crashes;

  const std::string marker = Marker();
  const std::string text = Ansi("数据返回错误！ ") + marker;
  ReportFatal(context, text, "genJSON", kFatalError);

  std::vector<SyslogCapture::Entry> entries = capture.EntriesWith(marker, std::chrono::seconds(10));
  ASSERT_EQ(entries.size(), 1u);
  // The source is "kavelo." and the name of the failed step, so entries can be told apart by step.
  EXPECT_EQ(entries[0].identifier, "kavelo.genJSON");
  EXPECT_EQ(entries[0].priority, LOG_ERR);
  // The log gets the text alone, in UTF-8. The step in brackets is added only to the exception
  // text of the report, which stays in the code page until it is sent.
  EXPECT_EQ(entries[0].text, AnsiToUtf8Text(text));

  ASSERT_EQ(crash.reports.size(), 1u);
  const CrashReport& report = crash.reports[0];
  EXPECT_EQ(report.user, 0);
  EXPECT_EQ(report.object, kApplicationObject);
  EXPECT_EQ(report.path, ExecutablePath());
  EXPECT_EQ(CrashReportLines(report).back(), "Exception: [genJSON] " + text);

  std::vector<Json> stored = service.OperatorRows({"crash-reports", "--json"});
  ASSERT_EQ(stored.size(), 1u);
  EXPECT_EQ(stored[0]["user"], 0);
  EXPECT_EQ(stored[0]["uid"], 0);
  EXPECT_EQ(stored[0]["object"], kApplicationObject);
  EXPECT_EQ(stored[0]["path"], ExecutablePath());
  EXPECT_EQ(stored[0]["exception"], AnsiToUtf8Text("[genJSON] " + text));
  // With the service reachable the report goes through, so no error box comes before the crash
  // window.
  EXPECT_EQ(journal.Events(), std::vector<std::string>{"crash"});

  // A warning of another step, from its own source.
  const std::string warning = Marker();
  ReportFatal(context, warning, "genURL", kFatalWarning);
  entries = capture.EntriesWith(warning, std::chrono::seconds(10));
  ASSERT_EQ(entries.size(), 1u);
  EXPECT_EQ(entries[0].identifier, "kavelo.genURL");
  EXPECT_EQ(entries[0].priority, LOG_WARNING);
  // A warning changes the priority in the log but still presents a crash report, the second one
  // now.
  EXPECT_EQ(crash.reports.size(), 2u);
}

TEST_F(CrashReportTest, WithTheServiceDownTheErrorBoxComesBeforeTheCrashWindow) {
  PointAt("127.0.0.1:" + std::to_string(UnusedLoopbackPort()));
  RecordingCrashPresenter& crash = crashes;
  context.service.MemberId = 99;

  HandleCrash(context, "TForm_Main", Ansi("访问冲突"));

  // Sending the report fails first and shows its box; the crash window must follow and not be lost
  // to that failure.
  EXPECT_EQ(journal.Events(), (std::vector<std::string>{"box", "crash"}));
  ASSERT_EQ(crash.reports.size(), 1u);
  EXPECT_EQ(crash.reports[0].user, 99);
  // The lines are compared in full and in order, with the exception text still in the code page.
  EXPECT_EQ(CrashReportLines(crash.reports[0]),
            (std::vector<std::string>{"Path: " + ExecutablePath(), "User: 99", "Object: TForm_Main",
                                      "Exception: " + Ansi("访问冲突")}));
}

}  // namespace
}  // namespace ravonde::testing
