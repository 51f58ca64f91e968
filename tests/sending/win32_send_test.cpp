// ravonde-cli send on a Windows desktop: real shortcuts in QQLink start the Win32 stand-in QQ
// chats, the WeChat stand-in runs, and each records what the keys and the clipboard bring it.
#include <windows.h>

#include <bcrypt.h>
#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "base/codepage.h"
#include "base/command_line.h"
#include "base/file_path.h"
#include "base/json.h"
#include "base/picture_decoder.h"
#include "make_shortcut.h"
#include "platform/executable_path.h"
#include "platform/win32/win32_desktop.h"
#include "sending/qq_rich_edit.h"
#include "sending/weixin.h"
#include "service/cipher.h"
#include "standin_text.h"
#include "store/material_library.h"
#include "support/temp_dir.h"
#include "support/win32_process.h"
#include "test_pictures.h"

namespace ravonde::testing {
namespace {

using std::chrono::milliseconds;

constexpr int kMember = 5;
// A send of a few targets at the fastest speed takes seconds; a hang must not hold the test.
constexpr milliseconds kSendBound{90000};
// A client takes a key a little after it was pressed: gaps between arrivals may be this short.
constexpr int kSlack = 100;

struct Arrival {
  std::string client, chat, format, content;  // UTF-8
  int64_t time = 0;                           // milliseconds
};

std::vector<Arrival> Arrivals(const std::filesystem::path& file) {
  std::vector<Arrival> arrivals;
  if (!std::filesystem::exists(file)) return arrivals;
  const std::string bytes = ReadFileBytes(file);
  for (size_t at = 0, end; at < bytes.size(); at = end + 1) {
    end = bytes.find('\n', at);
    if (end == std::string::npos) end = bytes.size();
    std::optional<Json> o = ReadJson(std::string_view(bytes).substr(at, end - at));
    if (!o || !o->is_object()) continue;
    arrivals.push_back({(*o)["client"].get<std::string>(), (*o)["chat"].get<std::string>(),
                        (*o)["format"].get<std::string>(), (*o)["content"].get<std::string>(),
                        (*o)["time"].get<int64_t>()});
  }
  return arrivals;
}

// What the stand-in records for a pasted picture: its size and the SHA-1 of its pixels.
std::string BitmapRecord(std::optional<Bitmap> pixels) {
  if (!pixels) return "undecodable";
  return std::to_string(pixels->width) + "x" + std::to_string(pixels->height) + " " +
         Sha1Hex(pixels->rgba);
}

std::string WithoutCarriageReturns(std::string text) {
  std::erase(text, '\r');
  return text;
}

class Win32SendTest : public ::testing::Test {
 protected:
  void SetUp() override {
    bin_ = std::filesystem::path(FilePath(ExecutablePath())).parent_path();
    program_ = dir_.path() / FilePath("程序");
    std::filesystem::create_directories(program_ / "QQLink");
    std::filesystem::create_directories(program_ / "Data");
    std::filesystem::create_directories(program_ / "Images");
    std::filesystem::create_directories(dir_.path() / "record");
    const std::filesystem::path settings = dir_.path() / "settings.ini";
    WriteFileBytes(settings, "[settings]\nprogramFolder=" + Text(program_) + "\n");
    SetEnvironmentVariableW(L"RAVONDE_SETTINGS", settings.c_str());
    // The member's settings as the desktop program saved them: WeChat's shortest interval.
    WriteFileBytes(program_ / "rvnd.ini",
                   "[user_" + std::to_string(kMember) + "]\r\nwx_InvTime=0\r\n");
    windows_ = OpenWin32Windows();
    ASSERT_NE(windows_, nullptr);
  }

  void TearDown() override {
    wechat_.reset();
    EndWindowsOfClass(L"TXGuiFoundation");
    EndWindowsOfClass(L"Chrome_WidgetWin_1");
    SetEnvironmentVariableW(L"RAVONDE_SETTINGS", nullptr);
  }

  static std::string Text(const std::filesystem::path& path) { return PathText(path); }
  std::string Program(const char* name) const { return Text(bin_ / name); }
  std::filesystem::path Record() const { return dir_.path() / "record" / "arrivals.jsonl"; }

  CapturedRun Send(std::vector<std::string> args) {
    args.insert(args.begin(), {Program("ravonde-cli.exe"), "send", "--uid", std::to_string(kMember),
                               "--speed", "4"});
    CapturedRun run = RunCaptured(args, kSendBound);
    run.err = WithoutCarriageReturns(run.err);
    return run;
  }

  void SetWeixinTargets(const std::vector<std::string>& names) {
    MaterialLibrary library(Text(program_ / "Data" / (std::to_string(kMember) + ".udb")));
    std::vector<std::string> ansi;
    for (const std::string& name : names) ansi.push_back(Utf8ToAnsiText(name));
    library.SaveWeixinTargets(ansi);
  }

  // A QQ shortcut named after its chat that starts the stand-in with the title chat; client
  // "--qq" (classic) or "--qq-nt".
  void AddQQShortcut(const std::string& name, const std::string& chat,
                     const std::string& client = "--qq") {
    const std::string arguments = JoinCommandLine({client, chat, "--record", Text(Record())});
    ASSERT_TRUE(MakeShortcut(Text(program_ / "QQLink" / FilePath(name + ".lnk")),
                             Program("chat-standin-win32.exe"), arguments));
  }

  // Waits a bounded time for the window of the class and title (UTF-8).
  bool WaitForWindow(const char* windowClass, const std::string& title) {
    for (int i = 0; i < 200; ++i) {
      if (windows_->Find(windowClass, Utf8ToAnsiText(title)) != 0) return true;
      std::this_thread::sleep_for(milliseconds(100));
    }
    return false;
  }

  // WeChat 3.9, or with "--wechat4" and its class the next generation.
  void StartWeChat(const std::string& generation = "--wechat",
                   const char* windowClass = "WeChatMainWndForPC") {
    wechat_ = std::make_unique<Win32Process>(std::vector<std::string>{
        Program("chat-standin-win32.exe"), generation, "--record", Text(Record())});
    ASSERT_TRUE(WaitForWindow(windowClass, "微信")) << "the WeChat stand-in did not come up";
  }

  // The arrivals once count of them are there, or whatever came within a few seconds.
  std::vector<Arrival> ArrivalsWhenThere(size_t count) {
    std::vector<Arrival> arrivals;
    for (int i = 0; i < 30; ++i) {
      arrivals = Arrivals(Record());
      if (arrivals.size() >= count) break;
      std::this_thread::sleep_for(milliseconds(100));
    }
    return arrivals;
  }

  TempDir dir_;
  std::filesystem::path bin_, program_;
  std::unique_ptr<TopWindows> windows_;
  std::unique_ptr<Win32Process> wechat_;
};

TEST_F(Win32SendTest, TheConvertedContentReachesEveryChatThatCameUpAndNoOtherWindow) {
  // The last conversion as quick and convert keep it: a picture, the text, another picture;
  // the pictures where downloads put them, under folders with Chinese names.
  const std::filesystem::path png = program_ / "Images" / FilePath("主图.png");
  const std::filesystem::path jpg = program_ / "Images" / FilePath("细节.jpg");
  const std::string png8 = MakePng(TestPattern(20, 12));
  WriteFileBytes(png, png8);
  const std::string jpeg = MakeJpeg(TestPattern(33, 21));
  WriteFileBytes(jpg, jpeg);
  TQQRichEdit content;
  content.SetText(
      Utf8ToAnsiText("[!图片:0!]夏季爆款连衣裙 券后 59 元\r\n"
                     "下单：https://item.taobao.com/item.htm?id=77\r\n[!图片:1!]"));
  content.Pictures = {Utf8ToAnsiText(Text(png)), Utf8ToAnsiText(Text(jpg))};
  WriteFileBytes(
      program_ / "LastContent.json",
      WriteJson(Json{{"text", content.GetText()},
                     {"pictures", Json::array({content.Pictures[0], content.Pictures[1]})}}));

  for (const char* group : {"推广一群", "推广二群", "推广三群"}) AddQQShortcut(group, group);
  // Its target brings up a chat of another title: nothing may be typed into it.
  AddQQShortcut("不出现的群", "别的群");
  SetWeixinTargets({"推广群A", "tgqb"});
  StartWeChat();

  const auto start = std::chrono::steady_clock::now();
  const CapturedRun send = Send({});
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(60));
  EXPECT_EQ(send.status, 1) << send.err;
  EXPECT_NE(send.err.find("[3] 群发结束：5 个目标已发送，1 个失败：不出现的群\n"),
            std::string::npos)
      << send.err;
  EXPECT_NE(send.err.find("ravonde-cli send: not reached: 不出现的群\n"), std::string::npos);
  // Every picture the program decodes goes to WeChat as a bitmap, whatever its format.
  EXPECT_EQ(send.err.find("发送图片失败"), std::string::npos) << send.err;

  const std::vector<Arrival> arrivals = ArrivalsWhenThere(3 + 2 * 3);
  ASSERT_EQ(arrivals.size(), 3u + 2 * 3) << send.err;

  // QQ: each chat got QQ's own format, byte for byte the content's, one send a target, with the
  // pause between targets and the waits of the fastest speed (250 + 150 + 150 ms).
  std::set<std::string> groups;
  for (size_t i = 0; i < 3; ++i) {
    EXPECT_EQ(arrivals[i].client, "qq");
    EXPECT_EQ(arrivals[i].format, "QQ_RichEdit_Format");
    EXPECT_EQ(Base64Decode(arrivals[i].content), content.GetQQFormat());
    if (i > 0) {
      EXPECT_GE(arrivals[i].time - arrivals[i - 1].time, 500 + 250 + 150 + 150 - kSlack);
    }
    groups.insert(arrivals[i].chat);
  }
  EXPECT_EQ(groups, (std::set<std::string>{"推广一群", "推广二群", "推广三群"}));

  // WeChat: each picture as a bitmap of its pixels, after the picture interval (700 ms) the
  // text without markers, the next chat after the search (1000 ms) and the wait after opening
  // (350 ms at this speed).
  const std::string text = AnsiToUtf8Text(WeixinText(content.GetText()));
  ASSERT_EQ(text, "夏季爆款连衣裙 券后 59 元\r\n下单：https://item.taobao.com/item.htm?id=77");
  for (size_t t = 0; t < 2; ++t) {
    const std::string chat = t == 0 ? "推广群A" : "tgqb";
    const Arrival* got = &arrivals[3 + 3 * t];
    const std::pair<std::string, std::string> expected[] = {
        {"bitmap", BitmapRecord(DecodePng(png8))},
        {"bitmap", BitmapRecord(DecodeJpeg(jpeg))},
        {"text", text}};
    for (size_t k = 0; k < 3; ++k) {
      EXPECT_EQ(got[k].client, "wechat");
      EXPECT_EQ(got[k].chat, chat);
      EXPECT_EQ(got[k].format, expected[k].first) << chat << " " << k;
      EXPECT_EQ(got[k].content, expected[k].second) << chat << " " << k;
    }
    EXPECT_GE(got[1].time - got[0].time, 700 - kSlack) << chat;
    EXPECT_GE(got[2].time - got[1].time, 700 + 100 - kSlack) << chat;
    if (t > 0) {
      EXPECT_GE(got[0].time - got[-1].time, 1000 + 350 - kSlack) << chat;
    }
  }
}

// Classic QQ and QQ NT chats, and WeChat 4, whose input box must be clicked when the chat
// searched is the one already open (the last target): each records the text.
TEST_F(Win32SendTest, TheNewerGenerationsOfTheClientsGetTheText) {
  WriteFileBytes(dir_.path() / "text.txt", "今日好价");
  AddQQShortcut("推广一群", "推广一群");
  AddQQShortcut("推广二群", "推广二群", "--qq-nt");
  SetWeixinTargets({"推广群C", "推广群D", "推广群D"});
  StartWeChat("--wechat4", "Qt51514QWindowIcon");

  const CapturedRun send = Send({"--text", Text(dir_.path() / "text.txt")});
  EXPECT_EQ(send.status, 0) << send.err;
  for (const char* line : {"[1] QQ：QQ\n", "[1] QQ：QQ NT\n", "[1] 微信：微信 4\n"}) {
    EXPECT_NE(send.err.find(line), std::string::npos) << line << send.err;
  }
  const std::vector<Arrival> arrivals = ArrivalsWhenThere(5);
  ASSERT_EQ(arrivals.size(), 5u) << send.err;
  TQQRichEdit content;
  content.SetText(Utf8ToAnsiText("今日好价"));
  std::set<std::string> qq;
  for (size_t i = 0; i < 2; ++i) {
    qq.insert(arrivals[i].client + " " + arrivals[i].chat);
    EXPECT_EQ(arrivals[i].format, "QQ_RichEdit_Format");
    EXPECT_EQ(Base64Decode(arrivals[i].content), content.GetQQFormat());
  }
  EXPECT_EQ(qq, (std::set<std::string>{"qq 推广一群", "qq-nt 推广二群"}));
  const char* chats[] = {"推广群C", "推广群D", "推广群D"};
  for (size_t i = 0; i < 3; ++i) {
    EXPECT_EQ(arrivals[2 + i].client, "wechat4");
    EXPECT_EQ(arrivals[2 + i].chat, chats[i]);
    EXPECT_EQ(arrivals[2 + i].format, "text");
    EXPECT_EQ(arrivals[2 + i].content, "今日好价");
  }

  // Without the click, the chat searched again while it is open gets nothing.
  WriteFileBytes(program_ / "ChatClients.txt",
                 "微信 4\t微信\tclass=Qt51514QWindowIcon\ttitle=微信\tsearch=160,40\t"
                 "result=170,125\tinput=-300,-70\tclick-input=no\n");
  SetWeixinTargets({"推广群C", "推广群C"});
  const CapturedRun again = Send({"--text", Text(dir_.path() / "text.txt"), "--wechat-only"});
  const std::vector<Arrival> more = ArrivalsWhenThere(7);
  ASSERT_EQ(more.size(), 6u) << again.err;
  EXPECT_EQ(more[5].chat, "推广群C");
  EXPECT_EQ(more[5].content, "今日好价");
}

TEST_F(Win32SendTest, WithoutWeChatNothingIsTypedAndItsTargetsAreNamed) {
  WriteFileBytes(dir_.path() / "text.txt", "今日好价");
  SetWeixinTargets({"推广群A", "tgqb"});
  // A chat that has the focus meanwhile: the keys meant for WeChat must not reach it.
  Win32Process chat(
      {Program("chat-standin-win32.exe"), "--qq", "正在看的群", "--record", Text(Record())});
  ASSERT_TRUE(WaitForWindow("TXGuiFoundation", "正在看的群"));

  const CapturedRun send = Send({"--text", Text(dir_.path() / "text.txt"), "--wechat-only"});
  EXPECT_EQ(send.status, 1) << send.err;
  EXPECT_NE(send.err.find("WeChat is not running"), std::string::npos) << send.err;
  EXPECT_NE(send.err.find("[3] 群发结束：0 个目标已发送，2 个失败：推广群A、tgqb\n"),
            std::string::npos)
      << send.err;
  EXPECT_NE(send.err.find("ravonde-cli send: not reached: 推广群A, tgqb\n"), std::string::npos);
  EXPECT_TRUE(ArrivalsWhenThere(1).empty());
}

}  // namespace
}  // namespace ravonde::testing
