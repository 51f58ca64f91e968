// Group sending on the X display: the sender's keys, clicks and clipboard reach stand-in QQ and
// WeChat clients, started as a user's shortcuts and WeChat would be, which record what arrives.
#include "sending/group_sending.h"

#include <gtest/gtest.h>

#include <QBuffer>
#include <QCryptographicHash>
#include <QDateTime>
#include <QElapsedTimer>
#include <QFile>
#include <QImage>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTest>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "base/codepage.h"
#include "base/picture_decoder.h"
#include "platform/launcher.h"
#include "platform/x11/x11_desktop.h"
#include "sending/qq_rich_edit.h"
#include "signed_in_window.h"
#include "store/member_session.h"
#include "support/temp_dir.h"
#include "test_servers.h"
#include "ui/pages/link_page.h"
#include "ui/qt_clipboard.h"
#include "ui_driver.h"

namespace ravonde {
namespace {

using testing::PumpUntil;

struct Arrival {
  qint64 time = 0;
  std::string client, chat, format, content;  // UTF-8
};

std::vector<Arrival> Arrivals(const std::filesystem::path& file) {
  std::vector<Arrival> arrivals;
  QFile in(QString::fromStdString(file.string()));
  if (!in.open(QIODevice::ReadOnly)) return arrivals;
  for (const QByteArray& line : in.readAll().split('\n')) {
    if (line.isEmpty()) continue;
    QJsonObject o = QJsonDocument::fromJson(line).object();
    arrivals.push_back({o["time"].toInteger(), o["client"].toString().toStdString(),
                        o["chat"].toString().toStdString(), o["format"].toString().toStdString(),
                        o["content"].toString().toStdString()});
  }
  return arrivals;
}

// The log in memory, and waits that keep the display's events flowing: the stand-ins read the
// clipboard from this process while it waits.
class PumpingView : public SendingView {
 public:
  void Log(const std::string& text, int kind) override {
    log.push_back(std::to_string(kind) + " " + AnsiToUtf8Text(text));
  }
  void Wait(int milliseconds) override { QTest::qWait(milliseconds); }
  void MinimiseProgram() override {}
  void RestoreProgram() override {}
  void BringMainWindowToTop() override {}
  std::vector<std::string> log;
};

class GroupSendingOnX11 : public ::testing::Test {
 protected:
  void SetUp() override {
    input_ = OpenX11Input();
    windows_ = OpenX11Windows();
    ASSERT_NE(input_, nullptr);
    ASSERT_NE(windows_, nullptr);
    devices_.emplace(SendingDevices{*input_, *windows_, NativeLauncher(), clipboard_});
    std::filesystem::create_directories(dir_.path() / "QQLink");
    std::filesystem::create_directories(dir_.path() / "record");
    // A picture of the content, as the conversion stores it.
    const std::string jpeg = [] {
      QImage image(24, 16, QImage::Format_RGB888);
      for (int y = 0; y < 16; ++y) {
        for (int x = 0; x < 24; ++x) image.setPixelColor(x, y, QColor(x * 10, y * 15, 128));
      }
      QByteArray bytes;
      QBuffer buffer(&bytes);
      buffer.open(QIODevice::WriteOnly);
      image.save(&buffer, "JPG", 95);
      return bytes.toStdString();
    }();
    picture_ = (dir_.path() / "p0.jpg").string();
    testing::WriteFileBytes(picture_, jpeg);
    content_.Pictures = {picture_};
    content_.SetText(Ansi("[!图片:0!]夏季爆款连衣裙 券后 59 元\r\n领券：https://s.example/x"));
    member_.Settings.QQSpeed = 4;  // "快速": 0.5
    member_.Settings.WXSpeed = 4;
    member_.Settings.wx_InvTime = 0;
  }

  void TearDown() override {
    if (wechat_) {
      wechat_->kill();
      wechat_->waitForFinished(5000);
    }
  }

  std::filesystem::path Record() const { return dir_.path() / "record" / "arrivals.jsonl"; }

  // A QQ target that starts the stand-in chat of the group; the file bears the group's name.
  void AddQQTarget(const std::string& group) {
    const std::string exec =
        (testing::BinaryDir() / "tests/desktop/chat_standin/chat-standin").string();
    testing::WriteFileBytes(dir_.path() / "QQLink" / (group + ".desktop"),
                            "[Desktop Entry]\nType=Application\nName=" + group + "\nExec=" + exec +
                                " --qq " + group + " --record " + Record().string() + "\n");
  }

  void StartWeChat() {
    wechat_ = std::make_unique<QProcess>();
    wechat_->start(QString::fromStdString(
                       (testing::BinaryDir() / "tests/desktop/chat_standin/chat-standin").string()),
                   {"--wechat", "--record", QString::fromStdString(Record().string())});
    ASSERT_TRUE(PumpUntil(
        [this] { return windows_->Find("WeChatMainWndForPC", Ansi("微信")) != 0; }, 20000));
  }

  GroupSender& Sender() {
    if (!sender_) {
      sender_ =
          std::make_unique<GroupSender>(content_, member_, *devices_, view_, dir_.folder(), 7);
    }
    return *sender_;
  }

  testing::Watchdog watchdog_{240};
  testing::TempDir dir_;
  std::unique_ptr<Input> input_;
  std::unique_ptr<TopWindows> windows_;
  QtClipboard clipboard_;
  TQQRichEdit content_{clipboard_};
  MemberSession member_;
  PumpingView view_;
  std::optional<SendingDevices> devices_;
  std::unique_ptr<QProcess> wechat_;
  std::unique_ptr<GroupSender> sender_;
  std::string picture_;
};

TEST_F(GroupSendingOnX11, TheContentArrivesInEveryChatThatCameUpAndNowhereElse) {
  AddQQTarget("推广一群");
  AddQQTarget("推广二群");
  AddQQTarget("推广三群");
  // A shortcut whose chat never comes up: nothing may be typed for it.
  testing::WriteFileBytes(dir_.path() / "QQLink" / "不出现的群.desktop",
                          "[Desktop Entry]\nExec=true\n");
  // A shortcut that names no program: nothing is opened for it.
  testing::WriteFileBytes(dir_.path() / "QQLink" / "坏的.lnk", "not a shortcut");
  StartWeChat();
  member_.WeixinTargets = {Ansi("推广群A"), Ansi("tgqb")};
  // Every message ends with the one signature and the time of the send.
  member_.Settings.UseSign = true;
  member_.Settings.UseSignTime = true;
  member_.Signatures = {Ansi("—— 小王的优惠群")};

  QElapsedTimer clock;
  clock.start();
  ASSERT_TRUE(Sender().SendQQWX(true, true));
  const std::vector<Arrival> arrivals = Arrivals(Record());

  // QQ: each chat got QQ's own format, byte for byte the content's, in the folder's order.
  std::vector<std::string> groups;
  for (const std::string& name : Sender().QQTargets()) {
    if (name != "不出现的群.desktop" && name != "坏的.lnk") {
      groups.push_back(name.substr(0, name.rfind('.')));
    }
  }
  const std::string qqFormat = content_.GetQQFormat();
  ASSERT_EQ(arrivals.size(), groups.size() + 2 * member_.WeixinTargets.size());
  for (size_t i = 0; i < groups.size(); ++i) {
    const Arrival& a = arrivals[i];
    EXPECT_EQ(a.client, "qq");
    EXPECT_EQ(a.chat, groups[i]);
    EXPECT_EQ(a.format, "QQ_RichEdit_Format");
    EXPECT_EQ(QByteArray::fromBase64(QByteArray::fromStdString(a.content)).toStdString(), qqFormat);
    if (i > 0) {
      // The sender waits 150 after the send, 500 between targets, 250 after the open and 150
      // after the paste: a slower run is fine, a faster one skipped a wait.
      EXPECT_GE(a.time - arrivals[i - 1].time, 1000) << a.chat;
    }
  }

  // WeChat: the picture as a bitmap of its pixels, then the text without its marker.
  std::optional<Bitmap> pixels = DecodeJpeg(testing::ReadFileBytes(picture_));
  ASSERT_TRUE(pixels.has_value());
  QCryptographicHash hash(QCryptographicHash::Sha1);
  hash.addData(QByteArrayView(reinterpret_cast<const char*>(pixels->rgba.data()),
                              static_cast<qsizetype>(pixels->rgba.size())));
  const std::string bitmap = "24x16 " + hash.result().toHex().toStdString();
  const std::string text = AnsiToUtf8Text(WeixinText(content_.GetText()));
  const std::string signedText =
      "夏季爆款连衣裙 券后 59 元\r\n领券：https://s.example/x\r\n—— 小王的优惠群\r\n";
  ASSERT_EQ(text.substr(0, signedText.size()), signedText);
  const QDateTime stamp = QDateTime::fromString(
      QString::fromStdString(text.substr(signedText.size())), "yyyy-MM-dd hh:mm:ss");
  ASSERT_TRUE(stamp.isValid()) << text;
  EXPECT_LE(std::abs(stamp.secsTo(QDateTime::currentDateTime())), 60) << text;
  for (size_t t = 0; t < 2; ++t) {
    const std::string chat = AnsiToUtf8Text(member_.WeixinTargets[t]);
    const Arrival& picture = arrivals[groups.size() + 2 * t];
    const Arrival& words = arrivals[groups.size() + 2 * t + 1];
    EXPECT_EQ(picture.chat, chat);
    EXPECT_EQ(picture.format, "bitmap");
    EXPECT_EQ(picture.content, bitmap);
    EXPECT_EQ(words.chat, chat);
    EXPECT_EQ(words.format, "text");
    EXPECT_EQ(words.content, text);
    // The interval of index 0 lies between the picture and the text.
    EXPECT_GE(words.time - picture.time, 700);
  }

  ASSERT_FALSE(view_.log.empty());
  // The failed ones in the folder's order, whichever that is.
  const std::string& summary = view_.log.back();
  EXPECT_EQ(summary.rfind("3 群发结束：5 个目标已发送，2 个失败：", 0), 0u) << summary;
  EXPECT_NE(summary.find("不出现的群"), std::string::npos) << summary;
  EXPECT_NE(summary.find("坏的"), std::string::npos) << summary;
}

TEST_F(GroupSendingOnX11, WithoutWeChatNothingIsTyped) {
  member_.WeixinTargets = {Ansi("推广群A")};
  ASSERT_TRUE(Sender().SendQQWX(false, true));
  EXPECT_TRUE(Arrivals(Record()).empty());
  EXPECT_EQ(view_.log.back(), "3 群发结束：0 个目标已发送，1 个失败：推广群A");
}

// A send from the main window that fails somewhere is seen where the user is, not only in a
// log page that a successful conversion left hidden.
TEST(MainWindowSending, AFailedTargetBringsUpTheLogAndTheStatusSaysSo) {
  testing::Watchdog watchdog(240);
  testing::SignedInWindow window;
  TForm_Main& form = window.form();
  const std::filesystem::path qqLink = window.env().ProgramDir() / "QQLink";
  const std::filesystem::path record = window.env().ProgramDir() / "record" / "arrivals.jsonl";
  std::filesystem::create_directories(record.parent_path());
  const std::string standin =
      (testing::BinaryDir() / "tests/desktop/chat_standin/chat-standin").string();
  testing::WriteFileBytes(qqLink / "推广一群.desktop",
                          "[Desktop Entry]\nType=Application\nExec=" + standin +
                              " --qq 推广一群 --record " + record.string() + "\n");
  testing::WriteFileBytes(qqLink / "不出现的群.desktop", "[Desktop Entry]\nExec=true\n");
  window.session().Member.Settings.QQSpeed = 4;
  window.session().QQRichEdit->SetText(Ansi("夏季爆款连衣裙 券后 59 元"));
  // As after a conversion: its results shown, the user elsewhere.
  form.PageLink->ShowResultArea(ResultArea::kOut);
  window.ShowPage(kPageSearch);

  form.SendQQWX(true, false);

  EXPECT_EQ(Arrivals(record).size(), 1u);
  EXPECT_EQ(form.Notebook1->currentWidget(), form.PageLink);
  EXPECT_EQ(form.PageLink->Notebook4->currentIndex(), 0) << "the log, where the failure is named";
  const QListWidget* log = form.PageLink->ListView1;
  ASSERT_GT(log->count(), 0);
  EXPECT_EQ(log->item(0)->text(), QStringLiteral("群发结束：1 个目标已发送，1 个失败：不出现的群"));
  EXPECT_EQ(form.NBStatus->currentIndex(), 0);
  EXPECT_TRUE(form.Label_sending->isVisible());
  EXPECT_EQ(form.Label_sending->text(), QStringLiteral("群发结束\n已发送 1 个\n失败 1 个"));
  EXPECT_EQ(form.Label_sending->toolTip(), log->item(0)->text());
  testing::SaveScreenshot(&form, "sending_failed");

  // A send without failures says so in the status area and leaves the user where he is.
  std::filesystem::remove(qqLink / "不出现的群.desktop");
  window.ShowPage(kPageSearch);
  form.SendQQWX(true, false);
  EXPECT_EQ(form.Notebook1->currentIndex(), kPageSearch);
  EXPECT_EQ(form.Label_sending->text(), QStringLiteral("群发结束\n已发送 1 个"));
}

}  // namespace
}  // namespace ravonde
