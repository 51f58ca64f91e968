#include "sending/weixin.h"

#include <stdexcept>

#include "base/bitmap.h"
#include "base/codepage.h"
#include "base/regex.h"
#include "base/small_file.h"
#include "base/text_helpers.h"
#include "base/picture_decoder.h"

namespace ravonde {
namespace {

// Pictures of a send are local files the program wrote; anything far larger is not one.
constexpr size_t kPictureFileLimit = 64 << 20;

}  // namespace

std::string WeixinWindowTitle() {
  return Ansi("微信");
}

std::string WeixinText(const std::string& text) {
  return std::string(Trim(RegexReplace(text, "\\[!图片:\\d+!\\]", "")));
}

int WeixinPictureInterval(int index) {
  return index == 0 ? 700 : index * 1000;
}

double WeixinSpeedFactor(int speed) {
  static constexpr double kFactors[] = {4.0, 2.0, 1.0, 0.75, 0.5};
  return speed >= 0 && speed < 5 ? kFactors[speed] : 0.0;
}

TWeixin::TWeixin(SendingDevices devices, SendingView& view) : devices_(devices), view_(view) {}

WindowHandle TWeixin::FindMainWindow() {
  return devices_.windows.Find(kWindowClass, WeixinWindowTitle());
}

void TWeixin::ClickAt(int x, int y) {
  WindowHandle window = FindMainWindow();
  if (window == 0) return;
  std::optional<ScreenRect> place = devices_.windows.Rectangle(window);
  if (!place) return;
  devices_.input.Click({x >= 0 ? place->x + x : place->x + place->width + x,
                        y >= 0 ? place->y + y : place->y + place->height + y});
}

bool TWeixin::HasFocus() {
  WindowHandle window = FindMainWindow();
  return window != 0 && devices_.windows.Active() == window;
}

void TWeixin::Paste() {
  devices_.input.PressKey(kKeysymV, kModifierControl);
}

void TWeixin::Send() {
  devices_.input.PressKey(kKeysymS, kModifierAlt);
}

bool TWeixin::OpenChat(const std::string& name) {
  WindowHandle window = FindMainWindow();
  if (window == 0) return false;
  devices_.windows.Activate(window);
  view_.Wait(10);
  ClickAt(kSearchBox.x, kSearchBox.y);
  view_.Wait(10);
  // Searching renames WeChat's window, and its title is how it is found again: named back
  // before the search and once WeChat has searched.
  devices_.windows.SetTitle(window, WeixinWindowTitle());
  if (!HasFocus()) return false;
  devices_.clipboard.SetFormats({{kClipboardText, name + '\0'}});
  Paste();
  // WeChat searches as the name arrives.
  view_.Wait(1000);
  devices_.windows.SetTitle(window, WeixinWindowTitle());
  ClickAt(kFirstResult.x, kFirstResult.y);
  return true;
}

bool TWeixin::SendPicture(const Bitmap& picture) {
  ClickAt(kInputBox.x, kInputBox.y);
  if (!HasFocus()) return false;
  // Transparent parts of the picture show white, as on a chat's background.
  Bitmap onWhite = picture;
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
  view_.Wait(100);
  Send();
  return true;
}

bool TWeixin::SendPictureFile(const std::string& path) {
  // Picture paths are ANSI text like the rest of the content; files are opened by UTF-8 paths.
  std::optional<std::string> bytes = ReadSmallFile(AnsiToUtf8Text(path), kPictureFileLimit);
  if (!bytes) throw std::runtime_error(Ansi("无法读取图片文件：") + path);
  if (IsWebpPicture(*bytes)) throw std::runtime_error(Ansi("不支持WebP格式的图片：") + path);
  const std::optional<PictureFormat> format = PictureFormatOfBytes(*bytes);
  std::optional<Bitmap> picture;
  if (format) picture = DecodePicture(*bytes, *format);
  if (!picture) throw std::runtime_error(Ansi("不是可以读取的图片：") + path);
  return SendPicture(*picture);
}

bool TWeixin::SendText(const std::string& text) {
  ClickAt(kInputBox.x, kInputBox.y);
  if (!HasFocus()) return false;
  devices_.clipboard.SetFormats({{kClipboardText, WeixinText(text) + '\0'}});
  Paste();
  view_.Wait(100);
  Send();
  return true;
}

}  // namespace ravonde
