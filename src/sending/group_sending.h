#pragma once

#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "sending/sending_view.h"
#include "sending/weixin.h"

namespace ravonde {

class TQQRichEdit;
class MemberSession;

// Sends the shared rich content to the QQ chats whose shortcuts lie in the program's "QQLink"
// folder and to the WeChat chats of the member's list, by driving the chat clients as a user
// would: the content on the clipboard, the chat brought up, then the paste and the send keys.
// Keys go only to the chat window that came up for a target; a target whose window did not come
// up gets nothing and is reported as failed.
class GroupSender {
 public:
  // Opens of a shortcut's target tried before the target is given up.
  static constexpr int kOpenAttempts = 5;
  // How long after the wait of the speed a chat window may take to come up, and how often it is
  // looked for (milliseconds).
  static constexpr int kChatWindowTimeout = 3000;
  static constexpr int kChatPoll = 100;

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
  // The targets the last send did not reach (ANSI names, as the log names them).
  const std::vector<std::string>& Failed() const { return failed_; }
  std::mt19937& Random() { return random_; }

 private:
  std::string Signed(std::string text);
  void SendToWeixin(const std::string& text, std::vector<std::string>& failed);
  int QQWait(int milliseconds) const;

  TQQRichEdit& content_;
  MemberSession& member_;
  SendingDevices devices_;
  SendingView& view_;
  std::string programFolder_;
  TWeixin weixin_;
  std::mt19937 random_;
  bool sending_ = false;
  std::vector<std::string> failed_;
};

}  // namespace ravonde
