#pragma once

#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "sending/chat_client_profile.h"
#include "sending/sending_view.h"
#include "sending/weixin.h"

namespace ravonde {

class TQQRichEdit;
class MemberSession;

// Sends the shared rich content to the QQ chats whose shortcuts lie in the program's "QQLink"
// folder and to the WeChat chats of the member's list, by driving the chat clients as a user
// would: the content on the clipboard, the chat brought up, then the paste and the send keys.
// Keys go only to the chat window that came up for a target; a target whose window did not come
// up gets nothing and is reported as failed. Which windows are chat windows, and where they are
// clicked, the profiles of the program folder's "ChatClients.txt" say, read anew for each send.
class GroupSender {
 public:
  // Opens of a shortcut's target tried before the target is given up.
  static constexpr int kOpenAttempts = 5;
  // How often a QQ chat window is looked for while it may come up (milliseconds).
  static constexpr int kChatPoll = 100;
  static constexpr const char* kChatClientsFile = "ChatClients.txt";

  GroupSender(TQQRichEdit& content, MemberSession& member, SendingDevices devices,
              SendingView& view, std::string programFolder, uint32_t seed);

  // Appends the signature, puts the content on the clipboard and sends it to every QQ target
  // (sendQQ) and then to every WeChat target (sendWeixin). False when a send is already running
  // (the waits let the window answer, and it may ask for another).
  bool SendQQWX(bool sendQQ, bool sendWeixin);
  // Sends the content on the clipboard to the chat that the shortcut opens; true when its chat
  // window came up and got the keys.
  bool SendToShortcut(const std::string& path);

  // The QQ targets: the names of the ".lnk" files and ".desktop" entries of the "QQLink"
  // folder, hidden ones included, in the order the folder lists them.
  std::vector<std::string> QQTargets() const;
  // The QQ wait factor of the speed setting; 1 for a value out of range.
  static double QQSpeedFactor(int speed);

  bool Sending() const { return sending_; }
  // The name of the WeChat profile the last send found WeChat by (ANSI); empty when it found
  // none or sent nothing to WeChat.
  const std::string& FoundWeixin() const { return foundWeixin_; }
  // The targets the last send did not reach (ANSI names, as the log names them).
  const std::vector<std::string>& Failed() const { return failed_; }
  std::mt19937& Random() { return random_; }

 private:
  std::string Signed(std::string text);
  // The profiles of the program folder's file, its bad lines in the log.
  void LoadChatClients();
  // The QQ profile whose chat window of that title (ANSI) has the focus; none when another
  // window has it.
  const ChatClientProfile* ActiveQQChat(const std::string& title);
  void SendToWeixin(const std::string& text, std::vector<std::string>& failed);
  // Keeps the WeChat generation the send found, for the settings page.
  void NoteFoundWeixin();
  int QQWait(int milliseconds) const;

  TQQRichEdit& content_;
  MemberSession& member_;
  SendingDevices devices_;
  SendingView& view_;
  std::string programFolder_;
  TWeixin weixin_;
  std::vector<ChatClientProfile> qqProfiles_;
  std::string qqLogged_;
  std::string foundWeixin_;  // the QQ generation the log named last in this send
  std::mt19937 random_;
  bool sending_ = false;
  std::vector<std::string> failed_;
};

}  // namespace ravonde
