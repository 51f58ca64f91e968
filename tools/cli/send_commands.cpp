// send: group sending from a terminal, with the core's sender and the devices of the system:
// the last conversion's content, or a text file, to the QQ targets of the program folder's
// "QQLink" and the member's WeChat targets.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <random>
#include <thread>

#include "base/codepage.h"
#include "base/file_path.h"
#include "base/small_file.h"
#include "cli.h"
#include "devices.h"
#include "last_content.h"
#include "platform/folders.h"
#include "sending/group_sending.h"
#include "sending/qq_rich_edit.h"
#include "store/member_session.h"

namespace ravonde::cli {
namespace {

// A text to send is a message in a chat; anything far larger is no such text.
constexpr size_t kTextFileLimit = 1 << 20;
// The sender's waits are short; a longer one is a fault, not a reason to hang.
constexpr int kLongestWait = 60000;

// The sending log on standard error, as the desktop program's log shows it; waits sleep, as the
// clipboard is served by a thread of its own; there is no window of ours to move aside.
class TerminalSendingView : public SendingView {
 public:
  void Log(const std::string& text, int kind) override {
    std::fprintf(stderr, "[%d] %s\n", kind, AnsiToUtf8Text(text).c_str());
  }
  void Wait(int milliseconds) override {
    std::this_thread::sleep_for(
        std::chrono::milliseconds(std::clamp(milliseconds, 0, kLongestWait)));
  }
  void MinimiseProgram() override {}
  void RestoreProgram() override {}
  void BringMainWindowToTop() override {}
};

int TakeSpeed(std::vector<std::string>& args) {
  const std::string speed = TakeOption(args, "--speed", "");
  if (speed.empty()) return -1;
  if (speed.size() != 1 || speed[0] < '0' || speed[0] > '4') {
    throw UsageError("--speed takes 0 (slowest) to 4 (fastest): " + speed);
  }
  return speed[0] - '0';
}

std::string JoinUtf8(const std::vector<std::string>& names) {
  std::string joined;
  for (const std::string& name : names) {
    if (!joined.empty()) joined += ", ";
    joined += AnsiToUtf8Text(name);
  }
  return joined;
}

int Send(const Context& context, const std::vector<std::string>& arguments) {
  std::vector<std::string> args = arguments;
  const std::string textFile = TakeOption(args, "--text", "");
  const bool qqOnly = TakeFlag(args, "--qq-only");
  const bool wechatOnly = TakeFlag(args, "--wechat-only");
  const int speed = TakeSpeed(args);
  const int32_t memberId = TakeMemberId(args, true);
  if (!args.empty()) throw UsageError("unexpected argument " + args.front());
  if (qqOnly && wechatOnly) throw UsageError("--qq-only and --wechat-only exclude each other");

  // The member's settings and WeChat targets, as the desktop program has them after sign-in.
  MemberSession& member = context.member;
  if (std::filesystem::exists(FilePath(MaterialLibraryFile(context.settings, memberId)))) {
    member.OpenLibrary(context.settings, memberId);
  }
  member.LoadSettings(context.settings, memberId);
  if (speed >= 0) member.Settings.QQSpeed = member.Settings.WXSpeed = speed;

  std::unique_ptr<Clipboard> clipboard = OpenSystemClipboard();
  const SendingDevices devices = SendingDevicesOf(context.devices, *clipboard);
  TQQRichEdit content(*clipboard);
  if (textFile.empty()) {
    LoadLastContent(context.settings, content);
  } else {
    std::optional<std::string> text = ReadSmallFile(textFile, kTextFileLimit);
    if (!text) throw Failure("cannot read " + textFile + " (a text of at most 1 MiB)");
    content.SetText(Utf8ToAnsiText(*text));
  }

  TerminalSendingView view;
  GroupSender sender(content, member, devices, view, ProgramFolder(context.settings),
                     std::random_device{}());
  const bool sendQQ = !wechatOnly, sendWeixin = !qqOnly;
  if ((!sendQQ || sender.QQTargets().empty()) && (!sendWeixin || member.WeixinTargets.empty())) {
    throw Failure("尚未设置要发送的QQ群或微信聊天，新内容没有发送。");
  }
  sender.SendQQWX(sendQQ, sendWeixin);
  if (sendWeixin && !member.WeixinTargets.empty() && sender.FoundWeixin().empty()) {
    std::fprintf(stderr,
                 "ravonde-cli send: WeChat is not running (no window of ChatClients.txt); its "
                 "targets got nothing\n");
  }
  if (!sender.Failed().empty()) {
    std::fprintf(stderr, "ravonde-cli send: not reached: %s\n", JoinUtf8(sender.Failed()).c_str());
    return 1;
  }
  return 0;
}

}  // namespace

void AddSendCommands(std::vector<Command>& commands) {
  commands.push_back(
      {"send", "--uid ID [--text FILE] [--qq-only | --wechat-only] [--speed 0-4]",
       "Sends, as the desktop program's group sending does, the content the last convert or "
       "quick kept (LastContent.json in the program folder), or the text of FILE (UTF-8), to "
       "every QQ target (the shortcuts and .desktop entries in the program folder's QQLink) "
       "and then to every WeChat target of member ID (his material library), typing into the "
       "chat windows on this desktop (on Linux the X display of DISPLAY); the member's speeds "
       "from rvnd.ini unless --speed (0 slowest to 4 fastest) sets both. The sending log goes "
       "to standard error. Exit 1 when any target was not reached (named on the last line), "
       "when there is no target or no display",
       Send});
}

}  // namespace ravonde::cli
