/*
 * Drives the WeChat window from outside with clicks, pasted clipboard content and key strokes.
 * OpenChat chooses the profile whose window exists and keeps it in found_, on which the clicks,
 * the focus test and the send methods depend; it therefore has to succeed before anything is sent.
 * Sending follows one pattern: focus the input box, check that the window is active, fill the
 * clipboard, paste, pause, press the send keys. Whatever was on the clipboard is replaced.
 */
#include "sending/weixin.h"

#include <stdexcept>

#include "base/bitmap.h"
#include "base/codepage.h"
#include "base/picture_decoder.h"
#include "base/regex.h"
#include "base/small_file.h"
#include "base/text_helpers.h"

namespace ravonde {
namespace {

// Pictures of a send are local files the program wrote; anything far larger is not one.
constexpr size_t kPictureFileLimit = 64 << 20;

}  // namespace

std::string WeixinText(const std::string& text) {
  return std::string(Trim(RegexReplace(text, "\\[!图片:\\d+!\\]", "")));
}

// Index 0 gives 700 ms, and from 1 on the index counts seconds: 3 gives 3000 ms.
int WeixinPictureInterval(int index) {
  return index == 0 ? 700 : index * 1000;
}

double WeixinSpeedFactor(int speed) {
  static constexpr double kFactors[] = {4.0, 2.0, 1.0, 0.75, 0.5};
  // Speed 0 gives the longest waits, 4.0, speed 2 leaves them at 1.0 and speed 4 halves them.
  return speed >= 0 && speed < 5 ? kFactors[speed] : 0.0;
}

TWeixin::TWeixin(SendingDevices devices, SendingView& view)
    : devices_(devices),
      view_(view),
      profiles_(ChatClientTable::Default().Of(ChatClientKind::kWeixin)) {}

WindowHandle TWeixin::WindowOf(const ChatClientProfile& profile, std::string* title) {
  for (const std::string& candidate : profile.titles) {
    // Titles are tried in the profile's order, and the one that matched is handed back so that
    // OpenChat can restore it later.
    if (WindowHandle window = devices_.windows.Find(profile.windowClass, candidate)) {
      if (title != nullptr) *title = candidate;
      return window;
    }
  }
  return 0;
}

WindowHandle TWeixin::FindMainWindow() {
  for (const ChatClientProfile& profile : profiles_) {
    if (WindowHandle window = WindowOf(profile)) return window;
  }
  return 0;
}

void TWeixin::ClickAt(int x, int y) {
  if (!found_) return;
  WindowHandle window = WindowOf(*found_);
  if (window == 0) return;
  // The position is read anew for each click, so a window the user has moved is still hit in the
  // right place.
  std::optional<ScreenRect> place = devices_.windows.Rectangle(window);
  if (!place) return;
  devices_.input.Click(PointIn(*place, {x, y}));
}

bool TWeixin::HasFocus() {
  if (!found_) return false;
  WindowHandle window = WindowOf(*found_);
  return window != 0 && devices_.windows.Active() == window;
}

void TWeixin::FocusInput() {
  if (found_ && found_->clickInput) ClickAt(found_->inputBox.x, found_->inputBox.y);
}

void TWeixin::Paste() {
  devices_.input.PressKey(kKeysymV, kModifierControl);
}

void TWeixin::Send() {
  devices_.input.PressKey(kKeysymS, kModifierAlt);
}

bool TWeixin::OpenChat(const std::string& name) {
  // Forgotten first, so that after a failed search ClickAt and HasFocus do not act on the window
  // of an earlier chat.
  found_.reset();
  WindowHandle window = 0;
  std::string title;
  for (const ChatClientProfile& profile : profiles_) {
    window = WindowOf(profile, &title);
    if (window != 0) {
      found_ = profile;
      break;
    }
  }
  if (window == 0) return false;
  devices_.windows.Activate(window);
  view_.Wait(10);
  ClickAt(found_->searchBox.x, found_->searchBox.y);
  view_.Wait(10);
  // Searching renames WeChat's window, and its title is how it is found again: named back
  // before the search and once WeChat has searched.
  devices_.windows.SetTitle(window, title);
  // Keys go to whichever window is active, so without this check the name could be pasted into
  // another program. found_ stays set on this return.
  if (!HasFocus()) return false;
  devices_.clipboard.SetFormats({{kClipboardText, name + '\0'}});
  Paste();
  // WeChat searches as the name arrives.
  view_.Wait(found_->searchWait);
  devices_.windows.SetTitle(window, title);
  ClickAt(found_->firstResult.x, found_->firstResult.y);
  return true;
}

bool TWeixin::SendPicture(const Bitmap& picture) {
  FocusInput();
  if (!HasFocus()) return false;
  // Transparent parts of the picture show white, as on a chat's background.
  Bitmap onWhite = picture;
  // Each colour is blended with white by its alpha, and 127 is added for rounding: black at alpha
  // 128 gives (0 + 255 * 127 + 127) / 255 = 127. The bound skips an incomplete last pixel.
  for (size_t i = 0; i + 3 < onWhite.rgba.size(); i += 4) {
    const unsigned alpha = onWhite.rgba[i + 3];
    for (size_t c = 0; c < 3; ++c) {
      onWhite.rgba[i + c] =
          static_cast<uint8_t>((onWhite.rgba[i + c] * alpha + 255 * (255 - alpha) + 127) / 255);
    }
    onWhite.rgba[i + 3] = 255;
  }
  devices_.clipboard.SetBitmap(onWhite);
  Paste();
  // Pasting only queues a key stroke for another program; the pause gives it time to take the
  // picture before the send keys follow.
  view_.Wait(100);
  Send();
  return true;
}

bool TWeixin::SendPictureFile(const std::string& path) {
  // Picture paths are ANSI text like the rest of the content; files are opened by UTF-8 paths.
  std::optional<std::string> bytes = ReadSmallFile(AnsiToUtf8Text(path), kPictureFileLimit);
  if (!bytes) throw std::runtime_error(Ansi("无法读取图片文件：") + path);
  // Tested before the general format check so that WebP gets a message of its own.
  if (IsWebpPicture(*bytes)) throw std::runtime_error(Ansi("不支持WebP格式的图片：") + path);
  // The format comes from the content, so a wrongly named file still decodes. An unknown format
  // and a failed decoding both leave picture empty and end in the same exception.
  const std::optional<PictureFormat> format = PictureFormatOfBytes(*bytes);
  std::optional<Bitmap> picture;
  if (format) picture = DecodePicture(*bytes, *format);
  if (!picture) throw std::runtime_error(Ansi("不是可以读取的图片：") + path);
  return SendPicture(*picture);
}

bool TWeixin::SendText(const std::string& text) {
  FocusInput();
  if (!HasFocus()) return false;
  devices_.clipboard.SetFormats({{kClipboardText, WeixinText(text) + '\0'}});
  Paste();
  view_.Wait(100);
  Send();
  return true;
}

}  // namespace ravonde
