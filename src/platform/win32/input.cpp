/*
 * Sends key presses, text and mouse clicks to the desktop as if they came from the user's devices.
 * PressKey turns an X keysym into a virtual key with its modifiers, TypeText sends characters
 * without regard to the keyboard layout, and Click moves the cursor first. They build lists of
 * INPUT events and pass them to Send, which reports whether the system took them all.
 * OpenWin32Input gives no object where the process has no desktop.
 */
#include <windows.h>

#include <vector>

#include "platform/win32/desktop.h"
#include "platform/win32/wide.h"
#include "platform/win32/win32_desktop.h"

namespace ravonde {
namespace {

// The virtual keys of the X keysyms that have no character: editing, movement and function
// keys.
WORD VirtualKeyOfFunctionKeysym(uint32_t keysym) {
  switch (keysym) {
    case 0xff08:
      return VK_BACK;
    case 0xff09:
      return VK_TAB;
    case 0xff0d:
      return VK_RETURN;
    case 0xff8d:
      return VK_RETURN;  // KP_Enter
    case 0xff13:
      return VK_PAUSE;
    case 0xff1b:
      return VK_ESCAPE;
    case 0xff50:
      return VK_HOME;
    case 0xff51:
      return VK_LEFT;
    case 0xff52:
      return VK_UP;
    case 0xff53:
      return VK_RIGHT;
    case 0xff54:
      return VK_DOWN;
    case 0xff55:
      return VK_PRIOR;
    case 0xff56:
      return VK_NEXT;
    case 0xff57:
      return VK_END;
    case 0xff63:
      return VK_INSERT;
    case 0xffff:
      return VK_DELETE;
    case 0xffe1:
      return VK_LSHIFT;
    case 0xffe2:
      return VK_RSHIFT;
    case 0xffe3:
      return VK_LCONTROL;
    case 0xffe4:
      return VK_RCONTROL;
    case 0xffe9:
      return VK_LMENU;
    case 0xffea:
      return VK_RMENU;
    case 0xffeb:
      return VK_LWIN;
    case 0xffec:
      return VK_RWIN;
    default:
      break;
  }
  // The function keys run in the same order in both sets: 0xffbe is F1, 0xffc9 is 11 further, so
  // F12, and 0xffd5 is F24.
  if (keysym >= 0xffbe && keysym <= 0xffd5) return static_cast<WORD>(VK_F1 + (keysym - 0xffbe));
  return 0;
}

// The scan code is filled in as well, for programs that read it instead of the virtual key.
INPUT KeyEvent(WORD virtualKey, bool down) {
  INPUT input{};
  input.type = INPUT_KEYBOARD;
  input.ki.wVk = virtualKey;
  input.ki.wScan = static_cast<WORD>(MapVirtualKeyW(virtualKey, MAPVK_VK_TO_VSC));
  input.ki.dwFlags = down ? 0 : KEYEVENTF_KEYUP;
  switch (virtualKey) {
    case VK_LEFT:
    case VK_RIGHT:
    case VK_UP:
    case VK_DOWN:
    case VK_PRIOR:
    case VK_NEXT:
    case VK_HOME:
    case VK_END:
    case VK_INSERT:
    case VK_DELETE:
    case VK_RCONTROL:
    case VK_RMENU:
    case VK_LWIN:
    case VK_RWIN:
      // These keys share scan codes with others, the arrows with the number pad and right Ctrl
      // with left Ctrl; the extended flag tells them apart.
      input.ki.dwFlags |= KEYEVENTF_EXTENDEDKEY;
      break;
    default:
      break;
  }
  return input;
}

// With KEYEVENTF_UNICODE the scan code field carries a UTF-16 unit, and wVk has to stay 0.
INPUT UnicodeEvent(wchar_t unit, bool down) {
  INPUT input{};
  input.type = INPUT_KEYBOARD;
  input.ki.wScan = unit;
  input.ki.dwFlags = KEYEVENTF_UNICODE | (down ? 0 : KEYEVENTF_KEYUP);
  return input;
}

// The events go in one call, so the user's own input cannot fall between them.
bool Send(std::vector<INPUT>& events) {
  if (events.empty()) return true;
  return SendInput(static_cast<UINT>(events.size()), events.data(), sizeof(INPUT)) == events.size();
}

class Win32Input : public Input {
 public:
  // Gives false, with nothing sent, for a keysym that is neither a listed key nor a character the
  // keyboard layout can type.
  bool PressKey(uint32_t keysym, unsigned modifiers) override {
    WORD virtualKey = VirtualKeyOfFunctionKeysym(keysym);
    if (virtualKey == 0) {
      // A character: its key in the current keyboard layout, with the shift state it needs.
      // Latin-1 keysyms are the code points themselves; the rest of Unicode has keysyms of its
      // own.
      uint32_t point = 0;
      if ((keysym >= 0x20 && keysym <= 0x7E) || (keysym >= 0xA0 && keysym <= 0xFF)) {
        point = keysym;
      } else if (keysym >= 0x01000100 && keysym <= 0x0100FFFF) {
        // For example, 0x010020AC is U+20AC. The upper bound keeps the character within one UTF-16
        // unit, which is all VkKeyScanW takes.
        point = keysym - 0x01000000;
      } else {
        return false;
      }
      const SHORT scan = VkKeyScanW(static_cast<wchar_t>(point));
      if (scan == -1) return false;
      // The low byte is the key, the high byte the shift state. "A" on a US layout gives 0x0141:
      // key 0x41 with Shift. "@" on a German one gives 0x0651: key 0x51 with Ctrl and Alt, which
      // together act as AltGr.
      virtualKey = LOBYTE(scan);
      const BYTE shift = HIBYTE(scan);
      if (shift & 1) modifiers |= kModifierShift;
      if (shift & 2) modifiers |= kModifierControl;
      if (shift & 4) modifiers |= kModifierAlt;
    }
    // The modifiers as the sender presses them by hand: Ctrl (0x11), left Alt (0xA4).
    std::vector<WORD> held;
    if (modifiers & kModifierControl) held.push_back(VK_CONTROL);
    if (modifiers & kModifierAlt) held.push_back(VK_LMENU);
    if (modifiers & kModifierShift) held.push_back(VK_SHIFT);
    if (modifiers & kModifierSuper) held.push_back(VK_LWIN);
    std::vector<INPUT> events;
    for (WORD modifier : held) events.push_back(KeyEvent(modifier, true));
    events.push_back(KeyEvent(virtualKey, true));
    events.push_back(KeyEvent(virtualKey, false));
    // Modifiers are released in reverse order and in the same batch, so that none stays down after
    // the key.
    for (auto it = held.rbegin(); it != held.rend(); ++it) events.push_back(KeyEvent(*it, false));
    return Send(events);
  }

  // Sends one character at a time, so after a failure the characters before it have already been
  // typed.
  bool TypeText(const std::string& text) override {
    const std::wstring units = win32::AnsiToWide(text);
    for (size_t i = 0; i < units.size(); ++i) {
      // In "a\r\nb" the CR is skipped and the LF becomes the Return; a CR on its own becomes one
      // too.
      const wchar_t unit = units[i];
      // A line break is one Return, whether CR LF or LF.
      if (unit == L'\r' && i + 1 < units.size() && units[i + 1] == L'\n') continue;
      std::vector<INPUT> events;
      if (unit == L'\r' || unit == L'\n' || unit == L'\t') {
        const WORD key = unit == L'\t' ? VK_TAB : VK_RETURN;
        events = {KeyEvent(key, true), KeyEvent(key, false)};
      } else if (IS_HIGH_SURROGATE(unit) && i + 1 < units.size() &&
                 IS_LOW_SURROGATE(units[i + 1])) {
        // A character beyond the Basic Multilingual Plane goes as its two halves.
        events = {UnicodeEvent(unit, true), UnicodeEvent(units[i + 1], true),
                  UnicodeEvent(units[i + 1], false), UnicodeEvent(unit, false)};
        ++i;
      } else {
        events = {UnicodeEvent(unit, true), UnicodeEvent(unit, false)};
      }
      if (!Send(events)) return false;
    }
    return true;
  }

  bool Click(ScreenPoint at) override {
    if (!SetCursorPos(at.x, at.y)) return false;
    // The button events carry no position and act where the cursor is, so the cursor has to be
    // moved first.
    std::vector<INPUT> events(2);
    events[0].type = events[1].type = INPUT_MOUSE;
    events[0].mi.dwFlags = MOUSEEVENTF_LEFTDOWN;
    events[1].mi.dwFlags = MOUSEEVENTF_LEFTUP;
    return Send(events);
  }
};

}  // namespace

// The result is null without a desktop, and the caller has to check for that.
std::unique_ptr<Input> OpenWin32Input() {
  if (!win32::HasDesktop()) return nullptr;
  return std::make_unique<Win32Input>();
}

}  // namespace ravonde
