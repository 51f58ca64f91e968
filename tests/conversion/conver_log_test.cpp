#include "conversion/conver_log.h"

#include <gtest/gtest.h>

#include <string>

#include "alimama/alimama.h"
#include "conversion/pipeline.h"
#include "recording_page.h"
#include "sending/qq_rich_edit.h"
#include "support/test_context.h"

namespace ravonde::testing {
namespace {

TEST(ConverLog, KeepsTheNewestHundredLinesNewestFirst) {
  TestContext shared;
  TAlimama alimama(shared.context);
  TQQRichEdit rich(shared.clipboard);
  RecordingPage page;
  ConversionPipeline pipeline(shared.context, alimama, rich, page);

  for (int i = 1; i <= 100; ++i) pipeline.ConverLog("line " + std::to_string(i), 1 + i % 3);
  ASSERT_EQ(pipeline.Log().Entries().size(), 100u);
  EXPECT_EQ(pipeline.Log().Entries().back(), (ConverLogEntry{"line 1", 2}));

  // The 101st line pushes the oldest one out; the page is shown the list as it now is.
  pipeline.ConverLog("line 101", kLogFailure);
  const auto& entries = pipeline.Log().Entries();
  ASSERT_EQ(entries.size(), TConverLog::kMaxEntries);
  EXPECT_EQ(entries.front(), (ConverLogEntry{"line 101", kLogFailure}));
  EXPECT_EQ(entries.back().message, "line 2");
  EXPECT_EQ(page.log, std::vector<ConverLogEntry>(entries.begin(), entries.end()));
}

// The page lets window messages through during a run; a command of another page that starts a
// second run meanwhile is refused, and the first run goes on undisturbed.
TEST(ConversionPipeline, ASecondRunDuringARunIsRefused) {
  class ReenteringPage : public RecordingPage {
   public:
    void LogChanged(const TConverLog& changed) override {
      RecordingPage::LogChanged(changed);
      if (nested.empty()) {
        nested.push_back(pipeline->Conved("http://a.cn/x"));
        nested.push_back(pipeline->QuickConved(TAuction{}, "http://a.cn/x"));
        nested.push_back(pipeline->Start());
      }
    }
    std::vector<bool> nested;
  };
  TestContext shared;
  TAlimama alimama(shared.context);
  shared.session.Member.Settings.AdZone = 1;
  shared.session.Member.Settings.Loc = 2;
  TQQRichEdit rich(shared.clipboard);
  ReenteringPage page;
  ConversionPipeline pipeline(shared.context, alimama, rich, page);
  page.pipeline = &pipeline;

  EXPECT_FALSE(pipeline.Conved("no links here"));
  EXPECT_EQ(page.nested, (std::vector<bool>{false, false, false}));
  EXPECT_EQ(page.LogLines(),
            (std::vector<std::string>{"清理内容。", "正在获取链接……", "发现 0 条链接。"}));
  EXPECT_FALSE(pipeline.Running());
  EXPECT_TRUE(page.controlsEnabled);
}

}  // namespace
}  // namespace ravonde::testing
