// ravonde-cli send as a user runs it on a desktop: the stand-in QQ and WeChat clients record
// what its keys and its clipboard bring them.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/wait.h>
#include <QBuffer>
#include <QByteArray>
#include <QCryptographicHash>
#include <QImage>
#include <QJsonDocument>
#include <QJsonObject>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <optional>
#include <random>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "base/codepage.h"
#include "base/picture_decoder.h"
#include "platform/x11/x11_desktop.h"
#include "sending/qq_rich_edit.h"
#include "sending/weixin.h"
#include "store/material_library.h"
#include "store/user_settings.h"
#include "support/run_cli.h"
#include "support/temp_dir.h"
#include "support/tied_spawn.h"

namespace ravonde::testing {
namespace {

constexpr int kMember = 5;

struct Arrival {
  std::string client, chat, format, content;  // UTF-8
};

std::vector<Arrival> Arrivals(const std::filesystem::path& file) {
  std::vector<Arrival> arrivals;
  if (!std::filesystem::exists(file)) return arrivals;
  for (const QByteArray& line : QByteArray::fromStdString(ReadFileBytes(file)).split('\n')) {
    if (line.isEmpty()) continue;
    QJsonObject o = QJsonDocument::fromJson(line).object();
    arrivals.push_back({o["client"].toString().toStdString(), o["chat"].toString().toStdString(),
                        o["format"].toString().toStdString(),
                        o["content"].toString().toStdString()});
  }
  return arrivals;
}

std::string StandIn() {
  const char* dir = std::getenv("RAVONDE_BINARY_DIR");
  return dir == nullptr ? "" : std::string(dir) + "/tests/desktop/chat_standin/chat-standin";
}

// A JPEG picture of the size; noise makes it large once it is a bitmap without loss.
std::string Jpeg(int width, int height, bool noise) {
  QImage image(width, height, QImage::Format_RGB888);
  std::mt19937 random(7);
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      image.setPixelColor(x, y,
                          noise ? QColor(random() % 256, random() % 256, random() % 256)
                                : QColor(x * 10, y * 15, 128));
    }
  }
  QByteArray bytes;
  QBuffer buffer(&bytes);
  buffer.open(QIODevice::WriteOnly);
  image.save(&buffer, "JPG", 95);
  return bytes.toStdString();
}

// What the stand-in records for a picture: its size and the SHA-1 of its pixels.
std::string BitmapRecord(const std::string& jpegFile) {
  std::optional<Bitmap> pixels = DecodeJpeg(ReadFileBytes(jpegFile));
  if (!pixels) return "undecodable";
  QCryptographicHash hash(QCryptographicHash::Sha1);
  hash.addData(QByteArrayView(reinterpret_cast<const char*>(pixels->rgba.data()),
                              static_cast<qsizetype>(pixels->rgba.size())));
  return std::to_string(pixels->width) + "x" + std::to_string(pixels->height) + " " +
         hash.result().toHex().toStdString();
}

class CliSendTest : public ::testing::Test {
 protected:
  void SetUp() override {
    program_ = dir_.path() / "program";
    std::filesystem::create_directories(program_ / "QQLink");
    std::filesystem::create_directories(program_ / "Data");
    std::filesystem::create_directories(dir_.path() / "record");
    const std::string settings = (dir_.path() / "settings.ini").string();
    WriteFileBytes(settings, "[settings]\nprogramFolder=" + program_.string() + "/\n");
    setenv("RAVONDE_SETTINGS", settings.c_str(), 1);
    // The member's settings as the desktop program saved them: WeChat's shortest interval.
    WriteFileBytes(program_ / "rvnd.ini",
                   "[user_" + std::to_string(kMember) + "]\r\nwx_InvTime=0\r\n");
    windows_ = OpenX11Windows();
    ASSERT_NE(windows_, nullptr);
  }

  void TearDown() override {
    StopWeChat();
    unsetenv("RAVONDE_SETTINGS");
  }

  void StopWeChat() {
    if (wechat_ > 0) {
      kill(wechat_, SIGKILL);
      waitpid(wechat_, nullptr, 0);
    }
    wechat_ = 0;
  }

  std::filesystem::path Record() const { return dir_.path() / "record" / "arrivals.jsonl"; }
  std::string Path(const std::string& name) const { return (dir_.path() / name).string(); }

  void SetWeixinTargets(const std::vector<std::string>& names) {
    MaterialLibrary library((program_ / "Data" / (std::to_string(kMember) + ".udb")).string());
    library.SaveWeixinTargets(names);
  }

  // A QQ target that starts the stand-in chat of the group; the file bears the group's name.
  // client: "--qq" (classic) or "--qq-nt", and any further options of the stand-in.
  void AddQQTarget(const std::string& group, const std::string& client = "--qq") {
    WriteFileBytes(program_ / "QQLink" / (group + ".desktop"),
                   "[Desktop Entry]\nType=Application\nName=" + group + "\nExec=" + StandIn() +
                       " " + client + " " + group + " --record " + Record().string() + "\n");
  }

  // WeChat 3.9, or with {"--wechat4", ...} the next generation; comes up with that class and
  // title (UTF-8).
  void StartWeChat(std::vector<std::string> options = {"--wechat"},
                   const std::string& windowClass = "WeChatMainWndForPC",
                   const std::string& title = "微信") {
    std::vector<std::string> args = {StandIn()};
    args.insert(args.end(), options.begin(), options.end());
    args.insert(args.end(), {"--record", Record().string()});
    wechat_ = SpawnTied(StandIn(), args, CurrentEnvironment());
    for (int i = 0; i < 200; ++i) {
      if (windows_->Find(windowClass, Utf8ToAnsiText(title)) != 0) return;
      std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    FAIL() << "the WeChat stand-in did not come up";
  }

  TempDir dir_;
  std::filesystem::path program_;
  std::unique_ptr<TopWindows> windows_;
  pid_t wechat_ = 0;
};

TEST_F(CliSendTest, TheConvertedContentReachesEveryChatThatCameUp) {
  const std::string small = Path("p0.jpg"), large = Path("p1.jpg");
  WriteFileBytes(small, Jpeg(24, 16, false));
  // Over a mebibyte as a bitmap: served in pieces.
  WriteFileBytes(large, Jpeg(480, 360, true));
  // The content as a paste of QQ's brings it: a picture, the text, another picture.
  const std::string pasted =
      "<QQRichEditFormat><Info version=\"1001\"></Info>"
      "<EditElement type=\"1\" filepath=\"" +
      small +
      "\" shortcut=\"\"></EditElement>"
      "<EditElement type=\"0\"><![CDATA[夏季爆款连衣裙 券后 59 元\r\n"
      "下单：https://item.taobao.com/item.htm?id=77\r\n]]></EditElement>"
      "<EditElement type=\"1\" filepath=\"" +
      large +
      "\" shortcut=\"\"></EditElement>"
      "</QQRichEditFormat>";
  CliResult quick = RunCli(
      {"quick", "--rich", "--set", "useToken=0", "--set", "sl_2in1=", "--qq-out", Path("qq.bin")},
      pasted);
  ASSERT_EQ(quick.status, 0) << quick.err;
  ASSERT_TRUE(std::filesystem::exists(program_ / "LastContent.json"));

  AddQQTarget("推广一群");
  AddQQTarget("推广二群");
  // A shortcut whose chat never comes up: nothing may be typed for it.
  WriteFileBytes(program_ / "QQLink" / "不出现的群.desktop", "[Desktop Entry]\nExec=true\n");
  SetWeixinTargets({Ansi("推广群A"), Ansi("tgqb")});
  StartWeChat();

  const auto start = std::chrono::steady_clock::now();
  CliResult send = RunCli({"send", "--uid", std::to_string(kMember), "--speed", "4"});
  // The chats it started stay, but they do not hold its output open: it ends when it is done.
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(30));
  EXPECT_EQ(send.status, 1) << send.err;
  EXPECT_NE(send.err.find("[3] 群发结束：4 个目标已发送，1 个失败：不出现的群\n"),
            std::string::npos)
      << send.err;
  EXPECT_NE(send.err.find("ravonde-cli send: not reached: 不出现的群\n"), std::string::npos);

  const std::vector<Arrival> arrivals = Arrivals(Record());
  ASSERT_EQ(arrivals.size(), 2u + 2 * 3) << send.err;
  // QQ: each chat got QQ's own format, byte for byte what the conversion made.
  const std::string qqFormat = ReadFileBytes(Path("qq.bin"));
  std::set<std::string> groups;
  for (size_t i = 0; i < 2; ++i) {
    EXPECT_EQ(arrivals[i].client, "qq");
    EXPECT_EQ(arrivals[i].format, "QQ_RichEdit_Format");
    EXPECT_EQ(QByteArray::fromBase64(QByteArray::fromStdString(arrivals[i].content)).toStdString(),
              qqFormat);
    groups.insert(arrivals[i].chat);
  }
  EXPECT_EQ(groups, (std::set<std::string>{"推广一群", "推广二群"}));

  // WeChat: both pictures as bitmaps of their pixels, in order, then the text without markers.
  const std::string text =
      AnsiToUtf8Text(WeixinText(Utf8ToAnsiText(quick.out.substr(0, quick.out.size() - 1))));
  EXPECT_EQ(text, "夏季爆款连衣裙 券后 59 元\r\n下单：https://item.taobao.com/item.htm?id=77");
  for (size_t t = 0; t < 2; ++t) {
    const std::string chat = t == 0 ? "推广群A" : "tgqb";
    const Arrival* got = &arrivals[2 + 3 * t];
    const std::vector<std::pair<std::string, std::string>> expected = {
        {"bitmap", BitmapRecord(small)}, {"bitmap", BitmapRecord(large)}, {"text", text}};
    for (size_t k = 0; k < expected.size(); ++k) {
      EXPECT_EQ(got[k].client, "wechat");
      EXPECT_EQ(got[k].chat, chat);
      EXPECT_EQ(got[k].format, expected[k].first) << chat << " " << k;
      EXPECT_EQ(got[k].content, expected[k].second) << chat << " " << k;
    }
  }
}

TEST_F(CliSendTest, EveryGenerationOfTheClientsGetsTheSameConvertedContent) {
  const std::string picture = Path("p0.jpg");
  WriteFileBytes(picture, Jpeg(24, 16, false));
  const std::string pasted =
      "<QQRichEditFormat><Info version=\"1001\"></Info>"
      "<EditElement type=\"1\" filepath=\"" +
      picture +
      "\" shortcut=\"\"></EditElement>"
      "<EditElement type=\"0\"><![CDATA[夏季爆款连衣裙 券后 59 元\r\n"
      "下单：https://item.taobao.com/item.htm?id=77]]></EditElement></QQRichEditFormat>";
  CliResult quick = RunCli(
      {"quick", "--rich", "--set", "useToken=0", "--set", "sl_2in1=", "--qq-out", Path("qq.bin")},
      pasted);
  ASSERT_EQ(quick.status, 0) << quick.err;
  const std::string text =
      AnsiToUtf8Text(WeixinText(Utf8ToAnsiText(quick.out.substr(0, quick.out.size() - 1))));
  ASSERT_EQ(text, "夏季爆款连衣裙 券后 59 元\r\n下单：https://item.taobao.com/item.htm?id=77");
  const std::vector<std::pair<std::string, std::string>> weixinContent = {
      {"bitmap", BitmapRecord(picture)}, {"text", text}};

  // Classic QQ and QQ NT, and a window titled as a group's chat that is no chat client's: it
  // must get nothing.
  AddQQTarget("推广一群");
  AddQQTarget("推广二群", "--qq-nt");
  AddQQTarget("冒名的群", "--class Notepad --qq");
  SetWeixinTargets({Ansi("推广群A"), Ansi("tgqb")});
  StartWeChat();
  CliResult first = RunCli({"send", "--uid", std::to_string(kMember), "--speed", "4"});
  EXPECT_EQ(first.status, 1) << first.err;
  EXPECT_NE(first.err.find("ravonde-cli send: not reached: 冒名的群\n"), std::string::npos)
      << first.err;
  for (const char* line : {"[1] QQ：QQ\n", "[1] QQ：QQ NT\n", "[1] 微信：微信 3.9\n"}) {
    EXPECT_NE(first.err.find(line), std::string::npos) << line << first.err;
  }
  EXPECT_TRUE(std::filesystem::exists(program_ / "ChatClients.txt"))
      << "written for the user to change";

  // WeChat 4 instead, under its other title; the second target twice, so that its chat is the
  // open one when it is searched again.
  StopWeChat();
  SetWeixinTargets({Ansi("推广群C"), Ansi("推广群D"), Ansi("推广群D")});
  StartWeChat({"--wechat4", "--title", "Weixin"}, "Qt51514QWindowIcon", "Weixin");
  CliResult second =
      RunCli({"send", "--uid", std::to_string(kMember), "--speed", "4", "--wechat-only"});
  EXPECT_EQ(second.status, 0) << second.err;
  EXPECT_NE(second.err.find("[1] 微信：微信 4\n"), std::string::npos) << second.err;
  EXPECT_EQ(LoadFoundWeixinClient((program_ / "rvnd.ini").string()), Ansi("微信 4"));

  struct Expected {
    std::string client, chat, format, content;
  };
  const std::string qqFormat =
      QByteArray::fromStdString(ReadFileBytes(Path("qq.bin"))).toBase64().toStdString();
  std::vector<Expected> expected;
  std::vector<Arrival> arrivals = Arrivals(Record());
  // QQ in the folder's order, whichever that is.
  std::vector<Expected> qq = {{"qq", "推广一群", "QQ_RichEdit_Format", qqFormat},
                              {"qq-nt", "推广二群", "QQ_RichEdit_Format", qqFormat}};
  if (arrivals.size() >= 2 && arrivals[0].chat == "推广二群") std::swap(qq[0], qq[1]);
  expected = qq;
  for (const auto& [client, chats] : std::vector<std::pair<std::string, std::vector<std::string>>>{
           {"wechat", {"推广群A", "tgqb"}}, {"wechat4", {"推广群C", "推广群D", "推广群D"}}}) {
    for (const std::string& chat : chats) {
      for (const auto& [format, content] : weixinContent) {
        expected.push_back({client, chat, format, content});
      }
    }
  }
  ASSERT_EQ(arrivals.size(), expected.size()) << first.err << second.err;
  for (size_t i = 0; i < expected.size(); ++i) {
    EXPECT_EQ(arrivals[i].client, expected[i].client) << i;
    EXPECT_EQ(arrivals[i].chat, expected[i].chat) << i;
    EXPECT_EQ(arrivals[i].format, expected[i].format) << i;
    EXPECT_EQ(arrivals[i].content, expected[i].content) << i;
  }
}

// WeChat 4 leaves the focus in its search box when the chat searched is the open one: only the
// click on the input box gets the paste there. Where the client clicks is the file's to say.
TEST_F(CliSendTest, TheInputClickAndTheClickPlacesComeFromChatClientsTxt) {
  WriteFileBytes(Path("text.txt"), "今日好价");
  SetWeixinTargets({Ansi("推广群C"), Ansi("推广群C")});
  // Its first result where the program's profile would not click.
  StartWeChat({"--wechat4", "--result", "400,300"}, "Qt51514QWindowIcon", "微信");
  auto writeProfiles = [&](const std::string& clickInput) {
    WriteFileBytes(program_ / "ChatClients.txt",
                   "# 新的位置\n不完整\t微信\tclass=X\n"
                   "微信 4\t微信\tclass=Qt51514QWindowIcon\ttitle=微信\tsearch=160,40\t"
                   "result=400,300\tinput=-300,-70\tclick-input=" +
                       clickInput + "\n");
  };
  auto send = [&] {
    return RunCli({"send", "--uid", std::to_string(kMember), "--text", Path("text.txt"),
                   "--wechat-only", "--speed", "4"});
  };

  writeProfiles("no");
  CliResult without = send();
  EXPECT_NE(without.err.find("[3] 聊天程序设置有误，第2行：不完整："), std::string::npos)
      << without.err;
  std::vector<Arrival> arrivals = Arrivals(Record());
  ASSERT_EQ(arrivals.size(), 1u) << "the chat already open got nothing\n" << without.err;
  EXPECT_EQ(arrivals[0].chat, "推广群C");
  EXPECT_EQ(arrivals[0].content, "今日好价");

  writeProfiles("yes");
  CliResult with = send();
  EXPECT_EQ(with.status, 0) << with.err;
  arrivals = Arrivals(Record());
  ASSERT_EQ(arrivals.size(), 3u) << with.err;
  for (const Arrival& arrival : arrivals) {
    EXPECT_EQ(arrival.client, "wechat4");
    EXPECT_EQ(arrival.chat, "推广群C");
    EXPECT_EQ(arrival.format, "text");
    EXPECT_EQ(arrival.content, "今日好价");
  }
}

TEST_F(CliSendTest, ATextFileReachesTheQQChats) {
  WriteFileBytes(Path("text.txt"), "今日好价\r\n第二行");
  AddQQTarget("推广一群");
  CliResult send = RunCli({"send", "--uid", std::to_string(kMember), "--text", Path("text.txt"),
                           "--qq-only", "--speed", "4"});
  EXPECT_EQ(send.status, 0) << send.err;
  EXPECT_NE(send.err.find("[2] 群发结束：1 个目标已发送。\n"), std::string::npos) << send.err;
  const std::vector<Arrival> arrivals = Arrivals(Record());
  ASSERT_EQ(arrivals.size(), 1u) << send.err;
  TQQRichEdit content;
  content.SetText(Ansi("今日好价\r\n第二行"));
  EXPECT_EQ(arrivals[0].chat, "推广一群");
  EXPECT_EQ(QByteArray::fromBase64(QByteArray::fromStdString(arrivals[0].content)).toStdString(),
            content.GetQQFormat());
}

TEST_F(CliSendTest, WithoutWeChatATargetOrADisplayNothingIsSent) {
  WriteFileBytes(Path("text.txt"), "今日好价");
  const std::string uid = std::to_string(kMember);

  // No target at all.
  CliResult none = RunCli({"send", "--uid", uid, "--text", Path("text.txt")});
  EXPECT_EQ(none.status, 1);
  EXPECT_NE(none.err.find("尚未设置要发送的QQ群或微信聊天，新内容没有发送。"), std::string::npos)
      << none.err;

  // WeChat not running: said so, its target failed, nothing typed anywhere.
  SetWeixinTargets({Ansi("推广群A")});
  CliResult noWeChat =
      RunCli({"send", "--uid", uid, "--text", Path("text.txt"), "--wechat-only", "--speed", "4"});
  EXPECT_EQ(noWeChat.status, 1);
  EXPECT_NE(noWeChat.err.find("WeChat is not running"), std::string::npos) << noWeChat.err;
  EXPECT_NE(noWeChat.err.find("[3] 群发结束：0 个目标已发送，1 个失败：推广群A\n"),
            std::string::npos)
      << noWeChat.err;
  EXPECT_TRUE(Arrivals(Record()).empty());

  // Without a conversion there is nothing to send.
  CliResult nothing = RunCli({"send", "--uid", uid});
  EXPECT_EQ(nothing.status, 1);
  EXPECT_NE(nothing.err.find("LastContent.json"), std::string::npos) << nothing.err;

  const std::string display = std::getenv("DISPLAY");
  setenv("DISPLAY", ":4242", 1);
  CliResult noDisplay = RunCli({"send", "--uid", uid, "--text", Path("text.txt")});
  setenv("DISPLAY", display.c_str(), 1);
  EXPECT_EQ(noDisplay.status, 1);
  EXPECT_NE(noDisplay.err.find("cannot open the X display"), std::string::npos) << noDisplay.err;

  for (const std::vector<std::string>& usage :
       std::vector<std::vector<std::string>>{{"send"},
                                             {"send", "--uid", uid, "--qq-only", "--wechat-only"},
                                             {"send", "--uid", uid, "--speed", "5"},
                                             {"send", "--uid", uid, "--speed"},
                                             {"send", "--uid", uid, "more"}}) {
    EXPECT_EQ(RunCli(usage).status, 2) << usage.back();
  }
}

}  // namespace
}  // namespace ravonde::testing
