// The chat-client profiles: the program's own, and what a user's ChatClients.txt can change.
#include "sending/chat_client_profile.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "base/codepage.h"
#include "support/temp_dir.h"

namespace ravonde {
namespace {

// Joins both coordinates into one string such as "110,25", so a single comparison covers the point
// and a failure prints its numbers.
std::string PointText(ScreenPoint p) {
  return std::to_string(p.x) + "," + std::to_string(p.y);
}

TEST(ChatClientTable, TheProgramsOwnProfilesInTheirOrder) {
  const ChatClientTable table = ChatClientTable::Default();
  EXPECT_TRUE(table.Problems().empty());
  ASSERT_EQ(table.Profiles().size(), 4u);
  const std::vector<ChatClientProfile> weixin = table.Of(ChatClientKind::kWeixin);
  // An assertion that ends the test here keeps the indexing below inside the vector.
  ASSERT_EQ(weixin.size(), 2u);
  // WeChat 3.9: the class, title and places the sender always used.
  EXPECT_EQ(weixin[0].name, Ansi("微信 3.9"));
  EXPECT_EQ(weixin[0].windowClass, "WeChatMainWndForPC");
  EXPECT_EQ(weixin[0].titles, std::vector<std::string>{Ansi("微信")});
  EXPECT_EQ(PointText(weixin[0].searchBox), "110,25");
  EXPECT_EQ(PointText(weixin[0].firstResult), "130,120");
  EXPECT_EQ(PointText(weixin[0].inputBox), "-300,-80");
  EXPECT_TRUE(weixin[0].clickInput);
  EXPECT_EQ(weixin[0].searchWait, 1000);
  // WeChat 4: a Qt window under either title, its input box clicked before every paste.
  EXPECT_EQ(weixin[1].name, Ansi("微信 4"));
  EXPECT_EQ(weixin[1].windowClass, "Qt51514QWindowIcon");
  EXPECT_EQ(weixin[1].titles, (std::vector<std::string>{Ansi("微信"), "Weixin"}));
  EXPECT_TRUE(weixin[1].clickInput);
  const std::vector<ChatClientProfile> qq = table.Of(ChatClientKind::kQQ);
  ASSERT_EQ(qq.size(), 2u);
  EXPECT_EQ(qq[0].windowClass, "TXGuiFoundation");
  EXPECT_EQ(qq[1].name, "QQ NT");
  EXPECT_EQ(qq[1].windowClass, "Chrome_WidgetWin_1");
  EXPECT_TRUE(qq[1].titles.empty());
  // The two flags are joined with "or", so this holds only when neither QQ profile clicks its
  // input box first.
  EXPECT_FALSE(qq[0].clickInput || qq[1].clickInput);
}

TEST(ChatClientTable, BadLinesAreNamedAndLeftOutTheRestIsRead) {
  struct Case {
    std::string line;
    std::string problem;  // the start of the message after "第2行："
  };
  // Fields are separated by tabs: the name, the chat program, then settings written as key=value.
  const std::string good =
      "我的微信\t微信\tclass=W\ttitle=微信\tsearch=1,2\tresult=3,4\tinput=-5,-6";
  // Each row breaks one rule. QQ gets by with a class alone, while 微信 also needs its three places;
  // "1,2x" is refused although it starts with two good numbers.
  const Case cases[] = {
      {"只有名称", "要有名称和聊天程序"},
      {"\t微信\tclass=W", "要有名称和聊天程序"},
      {"钉钉\t钉钉\tclass=D", "钉钉：聊天程序只能是"},
      {"甲\tQQ\tclass=Q\ttitle=群", "甲：QQ的聊天窗口以聊天的名称为标题"},
      {"甲\tQQ", "甲：没有窗口类名"},
      {"甲\tQQ\tclass=", "甲：空的或太长：class"},
      {"甲\tQQ\tclass=Q\tclick-input=yes", "甲：click-input=yes需要input"},
      {"甲\tQQ\tclass=Q\tclick-input=1", "甲：click-input只能是yes或no"},
      {"甲\tQQ\tclass=Q\tsearch=1,2", "甲：位置有误"},
      {"甲\tQQ\tclass=Q\tsearch-wait=10", "甲：不认识的设置"},
      {"甲\tQQ\tclass=Q\twindow-wait=-1", "甲：等待时间有误"},
      {"甲\tQQ\tclass=Q\twindow-wait=30001", "甲：等待时间有误"},
      {"甲\tQQ\tclass=Q\tcolour=red", "甲：不认识的设置"},
      {"甲\tQQ\tclass=Q\tinput", "甲：不是“名称=值”"},
      {"乙\t微信\tclass=W\ttitle=微信\tsearch=1,2\tresult=3,4", "乙：微信需要"},
      {"乙\t微信\tclass=W\ttitle=微信\tsearch=1\tresult=3,4\tinput=5,6", "乙：位置有误"},
      {"乙\t微信\tclass=W\ttitle=微信\tsearch=1,2x\tresult=3,4\tinput=5,6", "乙：位置有误"},
      {"乙\t微信\tclass=W\ttitle=微信\tsearch=10001,2\tresult=3,4\tinput=5,6", "乙：位置有误"},
      {"乙\t微信\tclass=W\ttitle=" + std::string(201, 'x'), "乙：空的或太长：title"},
  };
  for (const Case& c : cases) {
    // The lines before the good one end in CR LF and the good one has no line end, so both forms
    // have to be read.
    const ChatClientTable table =
        ChatClientTable::Parse("# a comment\r\n" + c.line + "\r\n" + good);
    ASSERT_EQ(table.Problems().size(), 1u) << c.line;
    // rfind with start 0 can match only at the beginning, so this is a prefix test and the rest of
    // the message is left open.
    EXPECT_EQ(table.Problems()[0].rfind("第2行：" + c.problem, 0), 0u)
        << c.line << " gave " << table.Problems()[0];
    ASSERT_EQ(table.Profiles().size(), 1u) << c.line;
    EXPECT_EQ(table.Profiles()[0].name, Ansi("我的微信"));
    EXPECT_EQ(PointText(table.Profiles()[0].inputBox), "-5,-6");
  }
}

TEST(ChatClientTable, SizesAreCapped) {
  std::string many;
  // The loop includes kMaxProfiles itself and so writes one line more than the cap. The profiles
  // up to the cap are kept and the overflow is told once.
  for (size_t i = 0; i <= ChatClientTable::kMaxProfiles; ++i) {
    many += "q" + std::to_string(i) + "\tQQ\tclass=Q\n";
  }
  ChatClientTable table = ChatClientTable::Parse(many);
  EXPECT_EQ(table.Profiles().size(), ChatClientTable::kMaxProfiles);
  ASSERT_EQ(table.Problems().size(), 1u);
  EXPECT_NE(table.Problems()[0].find("其后的未读取"), std::string::npos);

  std::string titles = "w\t微信\tclass=W\tsearch=1,2\tresult=3,4\tinput=5,6";
  // Again one more than the cap, but here the whole line is dropped instead of the surplus title.
  for (size_t i = 0; i <= ChatClientTable::kMaxTitles; ++i)
    titles += "\ttitle=t" + std::to_string(i);
  EXPECT_TRUE(ChatClientTable::Parse(titles).Profiles().empty());

  // The content is one long comment, which by itself would give no problem, so the one reported
  // comes from the size.
  table = ChatClientTable::Parse(std::string(ChatClientTable::kMaxFileBytes + 1, '#'));
  EXPECT_TRUE(table.Profiles().empty());
  EXPECT_EQ(table.Problems().size(), 1u);
}

TEST(ChatClientTable, TheFileIsWrittenWhenMissingAndTheUsersOwnIsRead) {
  testing::TempDir dir;
  const std::string file = (dir.path() / "ChatClients.txt").string();
  // The folder is new and holds no such file, so this call both returns the built-in profiles and
  // writes them out. The comparison below relies on that.
  EXPECT_EQ(ChatClientTable::Load(file).Profiles().size(), 4u);
  EXPECT_EQ(testing::ReadFileBytes(file), DefaultChatClients());

  // The user's line replaces the program's: only it is read, and the file stays his.
  const std::string own =
      "新版微信\t微信\tclass=X\ttitle=Weixin\tsearch=1,2\tresult=3,4\tinput=5,6\n";
  testing::WriteFileBytes(file, own);
  const ChatClientTable table = ChatClientTable::Load(file);
  ASSERT_EQ(table.Profiles().size(), 1u);
  EXPECT_EQ(table.Profiles()[0].name, Ansi("新版微信"));
  EXPECT_EQ(table.Profiles()[0].searchWait, 1000) << "a wait not given is the usual one";
  // Loading must leave an existing file byte for byte as it was, or the user's edits would be
  // lost.
  EXPECT_EQ(testing::ReadFileBytes(file), own);

  // A file too large to be one of these: the program's own, with the reason.
  testing::WriteFileBytes(file, std::string(ChatClientTable::kMaxFileBytes + 1, '#'));
  // Parse gives no profiles for the same bytes, as SizesAreCapped shows; Load falls back to the
  // four built-in ones, so sending stays possible.
  const ChatClientTable large = ChatClientTable::Load(file);
  EXPECT_EQ(large.Profiles().size(), 4u);
  ASSERT_EQ(large.Problems().size(), 1u);
  EXPECT_EQ(large.Problems()[0].rfind("无法读取聊天程序文件", 0), 0u);
}

// The rectangle is left, top, width, height. For -300,-80 the sum is 100+800-300 = 600 and
// 50+600-80 = 570; for 110,25 it is 100+110 = 210 and 50+25 = 75.
TEST(ChatClientTable, NegativePositionsCountFromTheRightAndBottomEdges) {
  const ScreenRect window{100, 50, 800, 600};
  EXPECT_EQ(PointText(PointIn(window, {-300, -80})), "600,570");
  EXPECT_EQ(PointText(PointIn(window, {110, 25})), "210,75");
  // Zero still counts from the left edge, and -1 is the last row inside the window: 50+600-1 =
  // 649.
  EXPECT_EQ(PointText(PointIn(window, {0, -1})), "100,649");
}

}  // namespace
}  // namespace ravonde
