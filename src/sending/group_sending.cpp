/*
 * Signs the content, puts it on the clipboard and drives the chat clients one target after
 * another. SendQQWX holds the sending_ flag, has the client profiles read, then runs the QQ loop
 * before the WeChat loop; both fill failed_, from which the summary is counted. QQ targets are
 * pasted from the clipboard copy made at the start, so that copy must come before the first
 * shortcut is opened.
 */
#include "sending/group_sending.h"

#include <algorithm>
#include <filesystem>
#include <stdexcept>
#include <system_error>

#include "base/codepage.h"
#include "base/date_time.h"
#include "base/file_path.h"
#include "base/text_helpers.h"
#include "sending/qq_rich_edit.h"
#include "sending/shortcut.h"
#include "store/member_session.h"
#include "store/user_settings.h"

namespace ravonde {
namespace {

// The suffix cut off is as long as the extension, so the prefix test amounts to equality without
// regard to case. The strict size test refuses a bare ".lnk".
bool HasExtension(const std::string& name, std::string_view extension) {
  return name.size() > extension.size() &&
         StartsWithNoCase(std::string_view(name).substr(name.size() - extension.size()), extension);
}

// The name a shortcut shows: its file name without the extension (and without the dot that
// hides a file). A chat window bears the name of its chat, and QQ names a shortcut dragged out
// of its panel after the chat.
std::string ShortcutName(const std::string& fileName) {
  // Cutting at the last dot keeps earlier ones: "a.b.lnk" gives "a.b", and ".Team.desktop" gives
  // "Team" once the leading dot goes.
  std::string name = fileName.substr(0, fileName.rfind('.'));
  if (name.starts_with('.')) name.erase(0, 1);
  return name;
}

std::string JoinNames(const std::vector<std::string>& names) {
  std::string joined;
  for (const std::string& name : names) {
    if (!joined.empty()) joined += Ansi("、");
    joined += name;
  }
  return joined;
}

}  // namespace

GroupSender::GroupSender(TQQRichEdit& content, MemberSession& member, SendingDevices devices,
                         SendingView& view, std::string programFolder, uint32_t seed)
    : content_(content),
      member_(member),
      devices_(devices),
      view_(view),
      programFolder_(std::move(programFolder)),
      weixin_(devices, view),
      qqProfiles_(ChatClientTable::Default().Of(ChatClientKind::kQQ)),
      random_(seed) {}

double GroupSender::QQSpeedFactor(int speed) {
  // Setting 0 is the slowest and 4 the fastest: a 500 ms wait becomes 2000 ms at 0 and 250 ms at
  // 4.
  static constexpr double kFactors[] = {4.0, 2.0, 1.0, 0.75, 0.5};
  return speed >= 0 && speed < 5 ? kFactors[speed] : 1.0;
}

int GroupSender::QQWait(int milliseconds) const {
  return static_cast<int>(milliseconds * QQSpeedFactor(member_.Settings.QQSpeed));
}

std::vector<std::string> GroupSender::QQTargets() const {
  std::vector<std::string> names;
  std::error_code error;
  // With the error code passed in, a folder that cannot be opened gives an empty list instead of
  // an exception.
  for (const auto& entry :
       std::filesystem::directory_iterator(FilePath(programFolder_ + "QQLink"), error)) {
    std::string name = PathText(entry.path().filename());
    if (HasExtension(name, ".lnk") || HasExtension(name, ".desktop")) names.push_back(name);
  }
  return names;
}

std::string GroupSender::Signed(std::string text) {
  const TUserSettings& settings = member_.Settings;
  if (!settings.UseSign) return text;
  const std::vector<std::string>& signatures = member_.Signatures;
  if (!signatures.empty()) {
    // Both bounds are included, hence the size less one, which would wrap around for an empty
    // list.
    std::uniform_int_distribution<size_t> pick(0, signatures.size() - 1);
    text += "\r\n" + signatures[pick(random_)];
  }
  if (settings.UseSignTime) text += "\r\n" + FormatDateTime(NowLocal());
  return text;
}

bool GroupSender::SendQQWX(bool sendQQ, bool sendWeixin) {
  if (sending_) return false;
  sending_ = true;
  // Clears the flag on every way out, an exception included; otherwise later sends would be
  // refused.
  struct Done {
    bool& sending;
    ~Done() { sending = false; }
  } done{sending_};
  // Signed once for the whole send, so all targets share one signature and time. The text goes
  // back into the content before the copy is made from it.
  const std::string text = Signed(content_.GetText());
  content_.SetText(text);
  content_.CopyToClipboard();

  failed_.clear();
  qqLogged_.clear();
  foundWeixin_.clear();
  if (sendQQ || sendWeixin) LoadChatClients();
  size_t targets = 0;
  if (sendQQ) {
    std::vector<std::string> names = QQTargets();
    targets += names.size();
    for (size_t i = 0; i < names.size(); ++i) {
      // The log names the chat, as the user knows it, not its file.
      const std::string name = ShortcutName(Utf8ToAnsiText(names[i]));
      view_.Log(Ansi("正在发送到QQ") + name, kSendingProgress);
      if (i > 0) view_.Wait(500);
      if (!SendToShortcut(programFolder_ + "QQLink/" + names[i])) {
        view_.Log(Ansi("没有发送到QQ") + name + Ansi("：聊天窗口没有出现。"), kSendingFailed);
        failed_.push_back(name);
      }
    }
    view_.Log(Ansi("已发送到QQ。"), kSendingDone);
  }
  if (sendWeixin) {
    targets += member_.WeixinTargets.size();
    SendToWeixin(text, failed_);
  }
  if (sendQQ || sendWeixin) {
    // Each target adds at most one name to failed_, so the unsigned difference cannot wrap: 3 QQ
    // and 2 WeChat targets with 1 failure give 4 sent.
    std::string summary =
        Ansi("群发结束：") + std::to_string(targets - failed_.size()) + Ansi(" 个目标已发送");
    if (failed_.empty()) {
      summary += Ansi("。");
      view_.Log(summary, kSendingDone);
    } else {
      summary +=
          Ansi("，") + std::to_string(failed_.size()) + Ansi(" 个失败：") + JoinNames(failed_);
      view_.Log(summary, kSendingFailed);
    }
    view_.Finished(summary, targets - failed_.size(), failed_.size());
  }
  view_.BringMainWindowToTop();
  return true;
}

bool GroupSender::SendToShortcut(const std::string& path) {
  if (path.empty()) return false;
  std::string target, arguments;
  ResolveShortcut(path, target, arguments);
  view_.MinimiseProgram();
  view_.Wait(0);
  if (target.empty()) return false;

  bool opened = false;
  // A refused open is tried again after a pause; at factor 1, five refusals cost four pauses of
  // 500 ms.
  for (int attempt = 1; attempt <= kOpenAttempts && !opened; ++attempt) {
    if (attempt > 1) view_.Wait(QQWait(500));
    opened = devices_.launcher.Open(target, arguments);
  }
  bool reached = false;
  if (opened) {
    view_.Wait(QQWait(500));
    // Keys go only to the chat that came up for this target, never to whatever has the focus.
    // A client that is slow to bring it up gets the longest wait of the QQ profiles.
    const std::string title = Utf8ToAnsiText(ShortcutName(PathText(FilePath(path).filename())));
    int timeout = 0;
    for (const ChatClientProfile& profile : qqProfiles_) {
      timeout = std::max(timeout, profile.windowWait);
    }
    const ChatClientProfile* chat = nullptr;
    // Looks before it waits, so even a timeout of 0 gets one look. With a timeout of 250 it looks
    // after 0, 100, 200 and 300 ms of waiting, then gives up.
    for (int waited = 0;; waited += kChatPoll) {
      chat = ActiveQQChat(title);
      if (chat != nullptr || waited >= timeout) break;
      view_.Wait(kChatPoll);
    }
    if (chat != nullptr && chat->name != qqLogged_) {
      qqLogged_ = chat->name;
      view_.Log(Ansi("QQ：") + chat->name, kSendingProgress);
    }
    if (chat != nullptr && chat->clickInput) {
      if (std::optional<ScreenRect> place = devices_.windows.Rectangle(devices_.windows.Active())) {
        devices_.input.Click(PointIn(*place, chat->inputBox));
      }
      // The click must not have moved the focus out of the chat.
      chat = ActiveQQChat(title);
    }
    reached = chat != nullptr;
  }
  if (reached) {
    // Ctrl+V pastes and Alt+S sends; the wait between them gives the client time to take the paste
    // in.
    devices_.input.PressKey(kKeysymV, kModifierControl);
    view_.Wait(QQWait(300));
    devices_.input.PressKey(kKeysymS, kModifierAlt);
    view_.Wait(QQWait(300));
  }
  view_.RestoreProgram();
  view_.Wait(0);
  return reached;
}

void GroupSender::LoadChatClients() {
  const ChatClientTable table = ChatClientTable::Load(programFolder_ + kChatClientsFile);
  for (const std::string& problem : table.Problems()) {
    view_.Log(Ansi("聊天程序设置有误，" + problem), kSendingFailed);
  }
  weixin_.SetProfiles(table.Of(ChatClientKind::kWeixin));
  // A copy, because the table ends with this method. Replacing the list invalidates pointers that
  // ActiveQQChat returned earlier.
  qqProfiles_ = table.Of(ChatClientKind::kQQ);
}

const ChatClientProfile* GroupSender::ActiveQQChat(const std::string& title) {
  const WindowHandle active = devices_.windows.Active();
  // The title must match exactly and the class as well, since another program's window may bear
  // the same title.
  if (active == 0 || devices_.windows.Title(active) != title) return nullptr;
  for (const ChatClientProfile& profile : qqProfiles_) {
    if (devices_.windows.HasClass(active, profile.windowClass)) return &profile;
  }
  return nullptr;
}

void GroupSender::NoteFoundWeixin() {
  const std::string file = programFolder_ + "rvnd.ini";
  // Writes only on a change. An empty name is stored too, replacing the one from an earlier send.
  if (LoadFoundWeixinClient(file) != foundWeixin_) SaveFoundWeixinClient(file, foundWeixin_);
}

void GroupSender::SendToWeixin(const std::string& text, std::vector<std::string>& failed) {
  const double g = WeixinSpeedFactor(member_.Settings.WXSpeed);
  const int interval = WeixinPictureInterval(member_.Settings.wx_InvTime);
  std::string logged;
  for (const std::string& name : member_.WeixinTargets) {
    view_.Log(Ansi("正在发送到微信") + name, kSendingProgress);
    bool reached = weixin_.OpenChat(name);
    // Taken anew after each chat, so the last target decides what FoundWeixin() reports.
    foundWeixin_ = weixin_.Found() ? weixin_.Found()->name : std::string();
    if (!foundWeixin_.empty() && foundWeixin_ != logged) {
      logged = foundWeixin_;
      view_.Log(Ansi("微信：") + foundWeixin_, kSendingProgress);
    }
    view_.Wait(static_cast<int>(700 * g));
    // The text still goes after a picture that could not, but the chat did not get everything.
    bool complete = true;
    // A false result ends the loop and holds back the text too, while an exception leaves reached
    // as it was. If the second of three pictures throws, the first, the third and the text can
    // still go, yet the chat is listed as failed.
    for (size_t i = 0; reached && i < content_.Pictures.size(); ++i) {
      const std::string& picture = content_.Pictures[i];
      try {
        reached = weixin_.SendPictureFile(picture);
      } catch (const std::exception& error) {
        view_.Log(Ansi("发送图片失败 ") + picture, kSendingFailed);
        view_.Log(error.what(), kSendingFailed);
        complete = false;
      }
      view_.Wait(interval);
    }
    if (reached) reached = weixin_.SendText(text);
    if (reached) view_.Wait(static_cast<int>(200 * g));
    if (!reached) {
      view_.Log(Ansi("没有发送到微信") + name + Ansi("：微信窗口没有得到焦点。"), kSendingFailed);
      failed.push_back(name);
    } else if (!complete) {
      failed.push_back(name);
    }
  }
  // With no targets foundWeixin_ is still blank from the start of the send, and storing it would
  // wipe the name kept before.
  if (!member_.WeixinTargets.empty()) NoteFoundWeixin();
  view_.Log(Ansi("已发送到微信。"), kSendingDone);
}

}  // namespace ravonde
