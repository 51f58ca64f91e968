// Group sending against stand-ins of the system: a launcher whose chat windows come up (or do
// not), windows with focus, keys and clicks, and a clipboard in memory, all writing one timeline.
#include "sending/group_sending.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "base/codepage.h"
#include "base/date_time.h"
#include "base/file_path.h"
#include "platform/fake/memory_clipboard.h"
#include "platform/fake/recording_launcher.h"
#include "sending/qq_rich_edit.h"
#include "store/member_session.h"
#include "store/user_settings.h"
#include "support/temp_dir.h"
#include "test_pictures.h"

namespace ravonde {
namespace {

using Timeline = std::vector<std::string>;

// What the clipboard holds, as a paste would take it.
std::string Held(MemoryClipboard& clipboard) {
  // A bitmap is asked for first, so text is reported only when the clipboard holds no bitmap. The
  // size is enough to tell the test pictures apart.
  if (std::optional<Bitmap> bitmap = clipboard.GetBitmap()) {
    return "bitmap " + std::to_string(bitmap->width) + "x" + std::to_string(bitmap->height);
  }
  // The "?" stands for a clipboard without text, so a paste of nothing shows up in the timeline
  // instead of passing as empty text.
  return "text " + AnsiToUtf8Text(clipboard.GetFormat(kClipboardText).value_or("?"));
}

// Keyboard and mouse that write to the timeline and report success. The clipboard is read at the
// moment of the paste key, so an entry shows what that paste would have taken even if the
// clipboard changes afterwards. Both references must outlive the object.
class TimelineInput : public Input {
 public:
  TimelineInput(Timeline& timeline, MemoryClipboard& clipboard)
      : timeline_(timeline), clipboard_(clipboard) {}
  bool PressKey(uint32_t keysym, unsigned modifiers) override {
    // The first guess looks at the key alone; the check below then also demands the right
    // modifier.
    std::string key = keysym == kKeysymV ? "paste " + Held(clipboard_) : "send";
    // Ctrl+V and Alt+S are the two accepted combinations. Anything else, such as V without Ctrl,
    // becomes "other key" and so fails a comparison with an expected timeline.
    if (!(keysym == kKeysymV && modifiers == kModifierControl) &&
        !(keysym == kKeysymS && modifiers == kModifierAlt)) {
      key = "other key";
    }
    timeline_.push_back(key);
    return true;
  }
  bool TypeText(const std::string&) override {
    timeline_.push_back("typed");
    return true;
  }
  bool Click(ScreenPoint at) override {
    timeline_.push_back("click " + std::to_string(at.x) + " " + std::to_string(at.y));
    return true;
  }

 private:
  Timeline& timeline_;
  MemoryClipboard& clipboard_;
};

// Top-level windows of other programs. The active one gets the keys.
class FakeWindows : public TopWindows {
 public:
  struct Window {
    std::string windowClass;
    std::string title;  // ANSI
    ScreenRect place;
  };
  WindowHandle Add(const Window& window) {
    // The counter is raised before use, so handles start at 1 and 0 remains free to mean "no
    // window".
    windows[++last] = window;
    return last;
  }
  WindowHandle Find(const std::string& windowClass, const std::string& title) override {
    // The map is ordered by handle, so of several windows with the same class and title the oldest
    // is returned. A chat window left from earlier is therefore found before the new one.
    for (const auto& [handle, window] : windows) {
      if (window.windowClass == windowClass && window.title == title) return handle;
    }
    return 0;
  }
  bool HasClass(WindowHandle window, const std::string& windowClass) override {
    auto found = windows.find(window);
    return found != windows.end() && found->second.windowClass == windowClass;
  }
  // A window that is gone or a refused focus leaves the active window unchanged, so keys would
  // still go to whichever program had them.
  bool Activate(WindowHandle window) override {
    if (windows.count(window) == 0 || refuseFocus) return false;
    active = window;
    return true;
  }
  std::optional<ScreenRect> Rectangle(WindowHandle window) override {
    auto found = windows.find(window);
    if (found == windows.end()) return std::nullopt;
    return found->second.place;
  }
  WindowHandle Active() override { return active; }
  std::string Title(WindowHandle window) override {
    auto found = windows.find(window);
    return found == windows.end() ? std::string() : found->second.title;
  }
  bool SetTitle(WindowHandle window, const std::string& title) override {
    auto found = windows.find(window);
    if (found == windows.end()) return false;
    found->second.title = title;
    return true;
  }

  std::map<WindowHandle, Window> windows;
  WindowHandle last = 0;
  WindowHandle active = 0;
  // Lets a test have a window that can be found but not brought to the front.
  bool refuseFocus = false;
};

// The sender's view without a screen. Waits and window changes go to the shared timeline, where
// their order against keys and clicks counts, while messages are kept apart in "log".
class TimelineView : public SendingView {
 public:
  explicit TimelineView(Timeline& timeline) : timeline_(timeline) {}
  // The kind is put in front of the text. In the expectations below 1 goes with progress, 2 with a
  // finished round and 3 with a failure.
  void Log(const std::string& text, int kind) override {
    log.push_back(std::to_string(kind) + " " + AnsiToUtf8Text(text));
  }
  // No time passes here; the length is noted and the tests run at full speed.
  void Wait(int milliseconds) override {
    timeline_.push_back("wait " + std::to_string(milliseconds));
    // The callback runs inside the send that is waiting, which is how a test gets its own code to
    // run in the middle of one.
    if (duringWait) duringWait();
  }
  void MinimiseProgram() override { timeline_.push_back("minimise"); }
  void RestoreProgram() override { timeline_.push_back("restore"); }
  void BringMainWindowToTop() override { timeline_.push_back("top"); }

  std::vector<std::string> log;
  std::function<void()> duringWait;

 private:
  Timeline& timeline_;
};

// A program folder with its QQ target folder, the member's settings and lists, and a QQ that
// brings up a chat window named after the group a shortcut asks for.
class GroupSendingTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::filesystem::create_directories(dir_.path() / "QQLink");
    content_.SetText(Ansi("好物推荐\r\n领券下单"));
    // Plays the part of QQ: it notes the call and then brings up the chat window. The lambda reads
    // the fixture's members at the time of the call, so a test can still change qqClasses_ after
    // this.
    launcher_.onOpen = [this](const std::string& target, const std::string& arguments) {
      timeline_.push_back("open " + target + " " + AnsiToUtf8Text(arguments));
      // Any other command counts as a failed open.
      if (target != "qq-chat") return false;
      // For "--group X" this is what follows the first space, so X. The arguments arrive in the
      // ANSI code page, hence the Ansi() in the comparisons.
      const std::string group = arguments.substr(arguments.find(' ') + 1);
      // The start succeeds but no window appears, the case in which the sender must hold back its
      // keys.
      if (group == Ansi("不出现的群")) return true;
      const auto other = qqClasses_.find(group);
      // The new window takes the focus. Its place, 400 by 300 at the origin, is what the click
      // positions of the QQ tests are worked out from.
      windows_.active = windows_.Add(
          {other == qqClasses_.end() ? "TXGuiFoundation" : other->second, group, {0, 0, 400, 300}});
      return true;
    };
  }

  // A QQ target whose command line names the group; the file bears the group's name.
  void AddQQTarget(const std::string& group, const std::string& fileName = "") {
    // The Exec line is what the launcher receives, split into the command "qq-chat" and its
    // arguments.
    testing::WriteFileBytes(
        QQLinkFile(fileName.empty() ? group + ".desktop" : fileName),
        "[Desktop Entry]\nType=Application\nExec=qq-chat --group " + group + "\n");
  }

  // A file of the QQ target folder; the name is UTF-8, as the program holds names on every system.
  std::filesystem::path QQLinkFile(const std::string& name) const {
    return dir_.path() / "QQLink" / FilePath(name);
  }

  // The timeline of one QQ target that was reached, at QQ speed factor f.
  static Timeline ReachedQQ(const std::string& group, const std::string& text, double f) {
    // At factor 0.75 the waits come to 375, 225 and 225 ms; the cast drops any fraction.
    auto wait = [](double ms) { return "wait " + std::to_string(static_cast<int>(ms)); };
    return {"minimise",
            "wait 0",
            "open qq-chat --group " + group,
            wait(500 * f),
            "paste text " + text,
            wait(300 * f),
            "send",
            wait(300 * f),
            "restore",
            "wait 0"};
  }

  // Built on first use, after a test has written its files, and then kept, so that repeated sends
  // and a send within a send reach the same object.
  GroupSender& Sender() {
    if (!sender_) {
      sender_ = std::make_unique<GroupSender>(content_, member_, devices_, view_, dir_.folder(),
                                              20261215);
    }
    return *sender_;
  }

  // Members are built from the top down and destroyed from the bottom up. The later ones hold
  // references to the earlier ones, so sender_ has to stay below the devices, the view and the
  // content it is given.
  testing::TempDir dir_;
  Timeline timeline_;
  MemoryClipboard clipboard_;
  // Shares clipboard_ with input_ and devices_, so what the sender puts there is what a recorded
  // paste reports.
  TQQRichEdit content_{clipboard_};
  MemberSession member_;
  TimelineInput input_{timeline_, clipboard_};
  FakeWindows windows_;
  RecordingLauncher launcher_;
  SendingDevices devices_{input_, windows_, launcher_, clipboard_};
  TimelineView view_{timeline_};
  std::unique_ptr<GroupSender> sender_;
  // The class of a group's chat window (ANSI name), where it is not classic QQ's.
  std::map<std::string, std::string> qqClasses_;
};

// The group a target file names: the file name without ".desktop" and the hiding dot.
std::string GroupOf(std::string fileName) {
  // Cutting at the last dot turns ".推广三群.desktop" into ".推广三群", and the next line takes off the
  // leading dot.
  fileName = fileName.substr(0, fileName.rfind('.'));
  return fileName.starts_with('.') ? fileName.substr(1) : fileName;
}

TEST_F(GroupSendingTest, EveryQQTargetGetsTheContentWithTheWaitsOfTheSpeed) {
  AddQQTarget("推广一群");
  AddQQTarget("推广二群");
  AddQQTarget("推广三群", ".推广三群.desktop");
  testing::WriteFileBytes(QQLinkFile("说明.txt"), "not a target");
  member_.Settings.QQSpeed = 3;  // "稍快": 0.75
  // An earlier window of a chat, still there: the one that comes up is the one that counts.
  windows_.Add({"TXGuiFoundation", Ansi("推广一群"), {0, 0, 400, 300}});

  // The first argument asks for the QQ targets, the second for the 微信 ones.
  ASSERT_TRUE(Sender().SendQQWX(true, false));

  // The order of files in a folder is not fixed, so the expected timeline and log are built in the
  // order the sender itself reports.
  const std::vector<std::string> targets = Sender().QQTargets();
  ASSERT_EQ(targets.size(), 3u) << "the .txt file is no target, the hidden entry is";
  Timeline expected;
  std::vector<std::string> log;
  for (size_t i = 0; i < targets.size(); ++i) {
    // The pause between two targets stays at 500 ms and is not scaled with the speed.
    if (i > 0) expected.push_back("wait 500");
    Timeline one = ReachedQQ(GroupOf(targets[i]), "好物推荐\r\n领券下单", 0.75);
    expected.insert(expected.end(), one.begin(), one.end());
    // The chat's name, as the user knows it: no file extension, no hiding dot.
    log.push_back("1 正在发送到QQ" + GroupOf(targets[i]));
    // The generation of the client, once its first chat came up.
    if (i == 0) log.push_back("1 QQ：QQ");
  }
  expected.push_back("top");
  log.push_back("2 已发送到QQ。");
  log.push_back("2 群发结束：3 个目标已发送。");
  EXPECT_EQ(timeline_, expected);
  EXPECT_EQ(view_.log, log);
}

TEST_F(GroupSendingTest, SpeedsGiveTheirFactors) {
  // The last two rows are outside the range of speeds and fall back to the normal factor 1.0.
  // Exact comparison works because each factor is a sum of powers of two.
  const std::pair<int, double> cases[] = {{0, 4.0}, {1, 2.0}, {2, 1.0}, {3, 0.75},
                                          {4, 0.5}, {5, 1.0}, {-1, 1.0}};
  for (auto [speed, factor] : cases) {
    EXPECT_EQ(GroupSender::QQSpeedFactor(speed), factor) << speed;
  }
  EXPECT_EQ(WeixinSpeedFactor(0), 4.0);
  EXPECT_EQ(WeixinSpeedFactor(4), 0.5);
  // Here the two functions differ: speed 5 gives 1.0 for QQ but 0.0 for 微信.
  EXPECT_EQ(WeixinSpeedFactor(5), 0.0);
  // The setting is turned from seconds into milliseconds, 10 giving 10000, except that 0 means 700
  // ms and not "no pause".
  EXPECT_EQ(WeixinPictureInterval(0), 700);
  EXPECT_EQ(WeixinPictureInterval(10), 10000);
  EXPECT_EQ(WeixinPictureInterval(11), 11000);
}

TEST_F(GroupSendingTest, SignatureAndTimeStampFollowTheirSettings) {
  struct Case {
    bool useSign, useTime;
    std::vector<std::string> signatures;
    std::string expected;  // "TIME" stands for the time stamp
  };
  // The first row shows that the time stamp depends on UseSign: with that off, UseSignTime has no
  // effect. The third shows that the stamp does not need a signature.
  const Case cases[] = {
      {false, true, {"签名甲"}, "正文"},
      {true, false, {"签名甲"}, "正文\r\n签名甲"},
      {true, true, {}, "正文\r\nTIME"},
      {true, true, {"签名甲"}, "正文\r\n签名甲\r\nTIME"},
  };
  for (const Case& c : cases) {
    member_.Settings.UseSign = c.useSign;
    member_.Settings.UseSignTime = c.useTime;
    member_.Signatures.clear();
    for (const std::string& s : c.signatures) member_.Signatures.push_back(Ansi(s));
    // The send appends to the content itself, so without a fresh text each case would carry the
    // signatures of the one before.
    content_.SetText(Ansi("正文"));
    // With both arguments false nothing is sent to a chat, yet the content is still signed and
    // copied.
    ASSERT_TRUE(Sender().SendQQWX(false, false));
    std::string sent = AnsiToUtf8Text(content_.GetText());
    if (c.expected.ends_with("TIME")) {
      // "yyyy-mm-dd hh:nn:ss"
      ASSERT_GE(sent.size(), 19u);
      const std::string stamp = sent.substr(sent.size() - 19);
      const std::optional<DateTime> time = ParseDateTime(stamp);
      ASSERT_TRUE(time.has_value()) << sent;
      // Formatting the parsed time must give the same characters back, which also checks the
      // padding with zeros.
      EXPECT_EQ(FormatDateTime(*time), stamp) << sent;
      sent = sent.substr(0, sent.size() - 19) + "TIME";
    }
    EXPECT_EQ(sent, c.expected);
    EXPECT_EQ(clipboard_.GetFormat(kClipboardText), content_.GetText())
        << "the signed content is on the clipboard even without targets";
  }
  // Four cases, four sends without targets: each leaves nothing but the final "top".
  EXPECT_EQ(timeline_, (Timeline{"top", "top", "top", "top"}));

  // Several signatures: each send picks one of them.
  member_.Signatures = {Ansi("甲"), Ansi("乙"), Ansi("丙")};
  // A set forgets the order and the repeats. If the picks are evenly spread, a given signature is
  // missed in 30 sends with a chance of (2/3)^30, about 5 in a million.
  std::set<std::string> picked;
  for (int i = 0; i < 30; ++i) {
    content_.SetText(Ansi("正文"));
    Sender().SendQQWX(false, false);
    // Each signature is one character of 3 bytes in UTF-8. Taking just these leaves out the time
    // stamp, which the last case above has left switched on.
    picked.insert(AnsiToUtf8Text(content_.GetText()).substr(std::string("正文\r\n").size(), 3));
  }
  EXPECT_EQ(picked, (std::set<std::string>{"甲", "乙", "丙"}));
}

TEST_F(GroupSendingTest, KeysGoOnlyToAChatWindowThatCameUp) {
  AddQQTarget("不出现的群");
  // A second kind of failure: the file counts as a target, but nothing can be started from it.
  testing::WriteFileBytes(QQLinkFile("坏的.lnk"), "not a shell link");
  // Another program has the focus: it must get none of the keys.
  windows_.active = windows_.Add({"Editor", Ansi("文档"), {0, 0, 10, 10}});

  ASSERT_TRUE(Sender().SendQQWX(true, false));

  // The editor keeps the focus throughout, so any paste or send key in the timeline would have
  // landed in it.
  for (const std::string& event : timeline_) {
    EXPECT_FALSE(event.starts_with("paste") || event == "send") << event;
  }
  EXPECT_EQ(std::count(timeline_.begin(), timeline_.end(), "restore"), 1)
      << "a shortcut without a target leaves the program minimised until the send ends";
  EXPECT_EQ(launcher_.started.size(), 1u) << "the broken shortcut starts nothing";
  ASSERT_FALSE(view_.log.empty());
  // Either target may come first in the list of failures, so the names are looked for separately.
  EXPECT_TRUE(view_.log.back().starts_with("3 群发结束：0 个目标已发送，2 个失败："))
      << view_.log.back();
  EXPECT_NE(view_.log.back().find("不出现的群"), std::string::npos);
  EXPECT_NE(view_.log.back().find("坏的"), std::string::npos);
}

TEST_F(GroupSendingTest, AnOpenThatKeepsFailingIsGivenUpAfterItsAttempts) {
  AddQQTarget("推广一群");
  // Replaces the launcher of the fixture, so opens no longer appear in the timeline and are
  // counted through "started" instead.
  launcher_.onOpen = [](const std::string&, const std::string&) { return false; };
  member_.Settings.QQSpeed = 0;  // waits of 2000 ms between attempts

  ASSERT_TRUE(Sender().SendQQWX(true, false));

  EXPECT_EQ(launcher_.started.size(), static_cast<size_t>(GroupSender::kOpenAttempts));
  // One wait fewer than attempts: there is none after the last. 2000 is 500 ms times the factor 4,
  // and no other wait here has that length.
  EXPECT_EQ(std::count(timeline_.begin(), timeline_.end(), "wait 2000"),
            GroupSender::kOpenAttempts - 1);
  EXPECT_EQ(view_.log.back(), "3 群发结束：0 个目标已发送，1 个失败：推广一群");
}

TEST_F(GroupSendingTest, WeixinGetsEachPictureThenTheTextInItsChats) {
  const Bitmap pattern = testing::TestPattern(12, 8);
  testing::WriteFileBytes(dir_.path() / "a.jpg", testing::MakeJpeg(pattern));
  // Pictures saved under a name that is not their format's still go, as what they are.
  testing::WriteFileBytes(dir_.path() / "b.jpg", testing::MakePng(pattern));
  testing::WriteFileBytes(dir_.path() / "c.jpg", testing::MakeGif(6, 4, 0, 0, 6, 4, true, false));
  content_.Pictures = {(dir_.path() / "a.jpg").string(), (dir_.path() / "b.jpg").string(),
                       (dir_.path() / "c.jpg").string()};
  // The number in a mark is an index into Pictures. The third picture has no mark and is still
  // sent. Removing the marks leaves the space before the line break, while the one at the very end
  // is trimmed.
  content_.SetText(Ansi("[!图片:0!]好物推荐 [!图片:1!]\r\n领券下单 "));
  const WindowHandle weixin =
      windows_.Add({"WeChatMainWndForPC", Ansi("微信"), {100, 50, 800, 600}});
  // The editor has the focus at the start, so the sender must bring the 微信 window to the front
  // itself.
  windows_.active = windows_.Add({"Editor", Ansi("文档"), {0, 0, 10, 10}});
  member_.WeixinTargets = {Ansi("推广群"), Ansi("tgq")};
  member_.Settings.WXSpeed = 3;     // 0.75
  member_.Settings.wx_InvTime = 0;  // 700 ms

  ASSERT_TRUE(Sender().SendQQWX(false, true));
  EXPECT_EQ(windows_.active, weixin);

  Timeline expected;
  for (const char* name : {"推广群", "tgq"}) {
    // Clicks are the profile's places inside the window at 100,50: 110,25 gives 210,75, then
    // 130,120 gives 230,170, and -300,-80 gives 600,570. The speed factor 0.75 turns 700 into 525
    // and 200 into 150, while the search wait of 1000 and the picture interval are not scaled.
    const Timeline one = {"wait 10", "click 210 75", "wait 10", std::string("paste text ") + name,
                          "wait 1000", "click 230 170", "wait 525",
                          // each picture pasted as a bitmap and sent, then the interval
                          "click 600 570", "paste bitmap 12x8", "wait 100", "send", "wait 700",
                          "click 600 570", "paste bitmap 12x8", "wait 100", "send", "wait 700",
                          "click 600 570", "paste bitmap 6x4", "wait 100", "send", "wait 700",
                          "click 600 570", "paste text 好物推荐 \r\n领券下单", "wait 100", "send",
                          "wait 150"};
    expected.insert(expected.end(), one.begin(), one.end());
  }
  expected.push_back("top");
  EXPECT_EQ(timeline_, expected);
  // The client's name is logged after the first chat and not repeated for the second.
  EXPECT_EQ(view_.log, (std::vector<std::string>{"1 正在发送到微信推广群", "1 微信：微信 3.9",
                                                 "1 正在发送到微信tgq", "2 已发送到微信。",
                                                 "2 群发结束：2 个目标已发送。"}));
}

TEST_F(GroupSendingTest, APictureThatCannotGoFailsItsTarget) {
  const Bitmap pattern = testing::TestPattern(12, 8);
  testing::WriteFileBytes(dir_.path() / "a.jpg", testing::MakeJpeg(pattern));
  // The length is passed because the bytes contain zeros; built from the pointer alone, the string
  // would end at the first one.
  testing::WriteFileBytes(dir_.path() / "b.webp",
                          std::string("RIFF\x1e\0\0\0WEBPVP8L\x11\0\0\0\x2f\0\0\0", 24));
  // Text under a picture's file name, so the extension alone must not decide what is pasted.
  testing::WriteFileBytes(dir_.path() / "c.jpg", "<svg xmlns=\"http://www.w3.org/2000/svg\"/>");
  content_.Pictures = {(dir_.path() / "a.jpg").string(), (dir_.path() / "b.webp").string(),
                       (dir_.path() / "c.jpg").string()};
  content_.SetText(Ansi("[!图片:0!]好物推荐"));
  windows_.active = windows_.Add({"WeChatMainWndForPC", Ansi("微信"), {100, 50, 800, 600}});
  member_.WeixinTargets = {Ansi("推广群"), Ansi("tgq")};
  member_.Settings.wx_InvTime = 1;

  ASSERT_TRUE(Sender().SendQQWX(false, true));

  // What could go went: the JPEG and the text reached both chats.
  EXPECT_EQ(std::count(timeline_.begin(), timeline_.end(), "paste bitmap 12x8"), 2);
  EXPECT_EQ(std::count(timeline_.begin(), timeline_.end(), "paste text 好物推荐"), 2);
  // Per chat one progress line and two lines for each of the two bad pictures, so 10, then the
  // client's name and two closing lines. The check also guards the indexes below.
  ASSERT_EQ(view_.log.size(), 13u);
  EXPECT_EQ(view_.log[2], "3 发送图片失败 " + content_.Pictures[1]);
  EXPECT_TRUE(view_.log[3].starts_with("3 不支持WebP格式的图片：")) << view_.log[3];
  EXPECT_EQ(view_.log[4], "3 发送图片失败 " + content_.Pictures[2]);
  EXPECT_TRUE(view_.log[5].starts_with("3 不是可以读取的图片：")) << view_.log[5];
  EXPECT_EQ(view_.log.back(), "3 群发结束：0 个目标已发送，2 个失败：推广群、tgq");
}

// Two sends, first without any 微信 window and then with one that refuses the focus. The timeline is
// not cleared between them, so the loop covers both.
TEST_F(GroupSendingTest, NothingIsTypedWhenWeixinIsNotThereOrDoesNotGetTheFocus) {
  member_.WeixinTargets = {Ansi("推广群")};
  windows_.active = windows_.Add({"Editor", Ansi("文档"), {0, 0, 10, 10}});
  ASSERT_TRUE(Sender().SendQQWX(false, true));
  windows_.Add({"WeChatMainWndForPC", Ansi("微信"), {0, 0, 800, 600}});
  windows_.refuseFocus = true;
  ASSERT_TRUE(Sender().SendQQWX(false, true));

  for (const std::string& event : timeline_) {
    EXPECT_FALSE(event.starts_with("paste") || event == "send") << event;
  }
  EXPECT_EQ(view_.log.back(), "3 群发结束：0 个目标已发送，1 个失败：推广群");
  // The line that closes the 微信 round comes once per send even when its target failed; the failure
  // is told in the last line.
  EXPECT_EQ(std::count(view_.log.begin(), view_.log.end(), "2 已发送到微信。"), 2);
}

TEST_F(GroupSendingTest, TheFirstWeixinGenerationWhoseWindowIsThereIsUsedAndNoted) {
  member_.WeixinTargets = {Ansi("推广群")};
  // The sender notes in this file which 微信 profile it found, and the checks below read it back.
  const std::string ini = (dir_.path() / "rvnd.ini").string();
  // WeChat 4 under its other title: its own places, its input box clicked before the paste.
  windows_.active = windows_.Add({"Qt51514QWindowIcon", "Weixin", {100, 50, 800, 600}});
  ASSERT_TRUE(Sender().SendQQWX(false, true));
  // The window starts at 100,50, so the clicks lie at 160,40 and 170,125 inside it. The input box
  // is at -300,-70 from the far edges: 100+800-300 = 600 and 50+600-70 = 580.
  EXPECT_EQ(timeline_,
            (Timeline{"wait 10", "click 260 90", "wait 10", "paste text 推广群", "wait 1000",
                      "click 270 175", "wait 700", "click 600 580",
                      "paste text 好物推荐\r\n领券下单", "wait 100", "send", "wait 200", "top"}));
  EXPECT_EQ(view_.log[1], "1 微信：微信 4");
  EXPECT_EQ(LoadFoundWeixinClient(ini), Ansi("微信 4"));

  // With WeChat 3.9 there too, the earlier profile wins.
  const WindowHandle older = windows_.Add({"WeChatMainWndForPC", Ansi("微信"), {0, 0, 800, 600}});
  // Emptied so that index 1 below belongs to the second send.
  timeline_.clear();
  ASSERT_TRUE(Sender().SendQQWX(false, true));
  EXPECT_EQ(windows_.active, older);
  // This window starts at 0,0, so the click equals the profile's own 110,25.
  EXPECT_EQ(timeline_[1], "click 110 25");
  EXPECT_EQ(LoadFoundWeixinClient(ini), Ansi("微信 3.9"));

  // None there: the settings page is told so.
  windows_.windows.clear();
  ASSERT_TRUE(Sender().SendQQWX(false, true));
  // The name from the send before must be wiped, not left standing.
  EXPECT_EQ(LoadFoundWeixinClient(ini), "");
  EXPECT_EQ(view_.log.back(), "3 群发结束：0 个目标已发送，1 个失败：推广群");
}

TEST_F(GroupSendingTest, AChangedLineOfChatClientsIsWhatTheSenderUses) {
  // The second line is broken on purpose and must be reported without stopping the two good lines
  // after it.
  testing::WriteFileBytes(
      dir_.path() / "ChatClients.txt",
      "# mine\n坏的\t微信\tclass=X\n"
      "微信 3.9\t微信\tclass=WeChatMainWndForPC\ttitle=微信\tsearch=110,25\tresult=200,300\t"
      "input=-300,-80\tclick-input=no\tsearch-wait=1500\n"
      "QQ NT\tQQ\tclass=Chrome_WidgetWin_1\tinput=-100,-40\tclick-input=yes\n");
  windows_.active = windows_.Add({"WeChatMainWndForPC", Ansi("微信"), {100, 50, 800, 600}});
  member_.WeixinTargets = {Ansi("推广群")};
  AddQQTarget("推广二群");
  // This group's chat window gets the class of the "QQ NT" line; the other group keeps the classic
  // class, which the file does not list.
  qqClasses_[Ansi("推广二群")] = "Chrome_WidgetWin_1";
  // Classic QQ has no line: its chat windows are none of the program's now.
  AddQQTarget("推广一群");
  member_.Settings.QQSpeed = 2;

  ASSERT_TRUE(Sender().SendQQWX(true, true));

  // The click comes from input=-100,-40 in the 400 by 300 chat window: 400-100 = 300 and 300-40 =
  // 260.
  const Timeline qq = {"open qq-chat --group 推广二群", "wait 500", "click 300 260",
                       "paste text 好物推荐\r\n领券下单"};
  // Looks for the steps as one unbroken run anywhere in the timeline, since either QQ target may
  // come first.
  EXPECT_NE(std::search(timeline_.begin(), timeline_.end(), qq.begin(), qq.end()), timeline_.end());
  // The wait of 1500 and the place 200,300 come from the user's line; the window at 100,50 makes
  // that 300,350. No click stands before the paste because of click-input=no.
  const Timeline weixin = {"wait 1500", "click 300 350", "wait 700",
                           "paste text 好物推荐\r\n领券下单"};
  EXPECT_NE(std::search(timeline_.begin(), timeline_.end(), weixin.begin(), weixin.end()),
            timeline_.end());
  // One for the QQ NT group and one for 微信. The classic window came up but gets no keys.
  EXPECT_EQ(std::count(timeline_.begin(), timeline_.end(), "send"), 2);
  ASSERT_FALSE(view_.log.empty());
  EXPECT_TRUE(view_.log[0].starts_with("3 聊天程序设置有误，第2行：坏的：")) << view_.log[0];
  EXPECT_NE(std::find(view_.log.begin(), view_.log.end(), "1 QQ：QQ NT"), view_.log.end());
  EXPECT_EQ(view_.log.back(), "3 群发结束：2 个目标已发送，1 个失败：推广一群");
}

TEST_F(GroupSendingTest, ASendAskedForDuringASendIsRefused) {
  AddQQTarget("推广一群");
  int refused = 0;
  // Called from within Wait. The inner call must return false at once; if it started a send, that
  // send would wait too and come back here.
  view_.duringWait = [&] {
    if (!Sender().SendQQWX(true, true)) ++refused;
  };
  ASSERT_TRUE(Sender().SendQQWX(true, false));
  EXPECT_GT(refused, 0);
  EXPECT_EQ(launcher_.started.size(), 1u);
  // Removed before the next send, because the lambda would otherwise run again inside it.
  view_.duringWait = nullptr;
  EXPECT_TRUE(Sender().SendQQWX(false, false)) << "the next send after the end runs";
}

}  // namespace
}  // namespace ravonde
