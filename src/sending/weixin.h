#pragma once

#include <optional>
#include <string>
#include <vector>

#include "platform/top_windows.h"
#include "sending/chat_client_profile.h"
#include "sending/sending_view.h"

namespace ravonde {

struct Bitmap;

// The WeChat desktop client seen from outside: its main window, and the places of its search
// box, first search result and message input, where the program clicks as a user would. Which
// generation of the client runs decides where those are: the profiles are tried in order, and
// the first whose main window is there is the one a chat is opened and sent to. Every operation
// looks the window up again.
class TWeixin {
 public:
  // With the WeChat profiles of the program.
  TWeixin(SendingDevices devices, SendingView& view);

  void SetProfiles(std::vector<ChatClientProfile> profiles) { profiles_ = std::move(profiles); }
  // The main window of the first profile that has one; 0 when WeChat is not running.
  WindowHandle FindMainWindow();
  bool IsRunning() { return FindMainWindow() != 0; }
  // The profile the last OpenChat found WeChat by; none when it found none.
  const std::optional<ChatClientProfile>& Found() const { return found_; }
  // A left click relative to the main window of the profile found; nothing when there is none.
  void ClickAt(int x, int y);
  // Searches the name in WeChat and opens the first result. False, with nothing typed, when
  // WeChat is not running or its window did not get the focus.
  bool OpenChat(const std::string& name);
  // Pastes and sends a picture, drawn on white. False, with nothing typed, when WeChat's window
  // does not have the focus.
  bool SendPicture(const Bitmap& picture);
  // The same with a picture file, JPEG, PNG or GIF whatever its name. Throws
  // std::runtime_error when the file is none of them or cannot be read.
  bool SendPictureFile(const std::string& path);
  // Pastes and sends the text without its picture markers.
  bool SendText(const std::string& text);

 private:
  // The main window of a profile, and the title it was found by.
  WindowHandle WindowOf(const ChatClientProfile& profile, std::string* title = nullptr);
  // The found profile's window has the keyboard: keys typed now go nowhere else.
  bool HasFocus();
  // Gives the input box the focus where the profile asks for it.
  void FocusInput();
  void Paste();
  void Send();

  SendingDevices devices_;
  SendingView& view_;
  std::vector<ChatClientProfile> profiles_;
  std::optional<ChatClientProfile> found_;
};

// The text of a send without its picture markers, trimmed.
std::string WeixinText(const std::string& text);
// Milliseconds after each picture for the interval setting.
int WeixinPictureInterval(int index);
// The factor of the WeChat waits for the speed setting: 0 for a value out of range.
double WeixinSpeedFactor(int speed);

}  // namespace ravonde
