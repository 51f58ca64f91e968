#pragma once

#include <string>

#include "platform/top_windows.h"
#include "sending/sending_view.h"

namespace ravonde {

struct Bitmap;

// The WeChat desktop client seen from outside: its main window, and the places of its search
// box, first search result and message input, where the program clicks as a user would.
// Holds no state: every operation looks the window up again.
class TWeixin {
 public:
  static constexpr const char* kWindowClass = "WeChatMainWndForPC";
  // Positions relative to the main window: a negative x counts from the right edge, a negative
  // y from the bottom edge.
  static constexpr ScreenPoint kSearchBox{110, 25};
  static constexpr ScreenPoint kFirstResult{130, 120};
  static constexpr ScreenPoint kInputBox{-300, -80};

  TWeixin(SendingDevices devices, SendingView& view);

  WindowHandle FindMainWindow();
  bool IsRunning() { return FindMainWindow() != 0; }
  // Nothing when WeChat is not running.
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
  // WeChat's window has the keyboard: keys typed now go nowhere else.
  bool HasFocus();
  void Paste();
  void Send();

  SendingDevices devices_;
  SendingView& view_;
};

// "微信", the title of WeChat's main window (ANSI text).
std::string WeixinWindowTitle();
// The text of a send without its picture markers, trimmed.
std::string WeixinText(const std::string& text);
// Milliseconds after each picture for the interval setting.
int WeixinPictureInterval(int index);
// The factor of the WeChat waits for the speed setting: 0 for a value out of range.
double WeixinSpeedFactor(int speed);

}  // namespace ravonde
