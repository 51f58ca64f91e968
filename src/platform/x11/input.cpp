#include <X11/XKBlib.h>
#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>

#include <vector>

#include "base/codepage.h"
#include "platform/x11/x11_connection.h"
#include "platform/x11/x11_desktop.h"

namespace ravonde {
namespace {

// The code points of UTF-8 text; a broken sequence gives U+FFFD.
std::vector<char32_t> CodePoints(std::string_view utf8) {
  std::vector<char32_t> points;
  for (size_t i = 0; i < utf8.size();) {
    unsigned char lead = static_cast<unsigned char>(utf8[i]);
    size_t length = lead < 0x80           ? 1
                    : (lead >> 5) == 0x6  ? 2
                    : (lead >> 4) == 0xE  ? 3
                    : (lead >> 3) == 0x1E ? 4
                                          : 0;
    if (length == 0 || i + length > utf8.size()) {
      points.push_back(0xFFFD);
      ++i;
      continue;
    }
    char32_t point = length == 1 ? lead : lead & (0x7F >> length);
    for (size_t k = 1; k < length; ++k) {
      point = (point << 6) | (static_cast<unsigned char>(utf8[i + k]) & 0x3F);
    }
    points.push_back(point);
    i += length;
  }
  return points;
}

KeySym KeysymOf(char32_t point) {
  if (point == '\n') return XK_Return;
  if (point == '\t') return XK_Tab;
  // Latin-1 keysyms are the code points themselves; the rest of Unicode has keysyms of its own.
  if ((point >= 0x20 && point <= 0x7E) || (point >= 0xA0 && point <= 0xFF)) return point;
  return 0x01000000 | point;
}

class X11Input : public Input {
 public:
  explicit X11Input(const std::string& display) : connection_(display) {}
  ~X11Input() override {
    // The keys lent to characters the keyboard lacks go back to having none.
    Display* d = connection_.get();
    if (d == nullptr) return;
    KeySym none = NoSymbol;
    for (KeyCode code : spare_) XChangeKeyboardMapping(d, code, 1, &none, 1);
    XSync(d, False);
  }

  bool Ready() {
    Display* d = connection_.get();
    int event = 0, error = 0, major = 0, minor = 0;
    if (d == nullptr || !XTestQueryExtension(d, &event, &error, &major, &minor)) return false;
    FindSpareKeys();
    return true;
  }

  bool PressKey(uint32_t keysym, unsigned modifiers) override {
    Display* d = connection_.get();
    KeyCode code = XKeysymToKeycode(d, keysym);
    if (code == 0) code = Lend(keysym);
    if (code == 0) return false;
    // A symbol on the key's shifted level needs Shift.
    if (XkbKeycodeToKeysym(d, code, 0, 0) != keysym &&
        XkbKeycodeToKeysym(d, code, 0, 1) == keysym) {
      modifiers |= kModifierShift;
    }
    std::vector<KeyCode> held;
    for (auto [bit, sym] :
         {std::pair{kModifierControl, XK_Control_L}, std::pair{kModifierAlt, XK_Alt_L},
          std::pair{kModifierShift, XK_Shift_L}, std::pair{kModifierSuper, XK_Super_L}}) {
      if ((modifiers & bit) == 0) continue;
      KeyCode modifier = XKeysymToKeycode(d, sym);
      if (modifier == 0) return false;
      held.push_back(modifier);
    }
    for (KeyCode modifier : held) XTestFakeKeyEvent(d, modifier, True, CurrentTime);
    XTestFakeKeyEvent(d, code, True, CurrentTime);
    XTestFakeKeyEvent(d, code, False, CurrentTime);
    for (auto it = held.rbegin(); it != held.rend(); ++it)
      XTestFakeKeyEvent(d, *it, False, CurrentTime);
    XSync(d, False);
    return true;
  }

  bool TypeText(const std::string& text) override {
    std::vector<char32_t> points = CodePoints(AnsiToUtf8Text(text));
    for (size_t i = 0; i < points.size(); ++i) {
      // A line break is one Return, whether CR LF or LF.
      if (points[i] == '\r' && i + 1 < points.size() && points[i + 1] == '\n') continue;
      if (!PressKey(static_cast<uint32_t>(KeysymOf(points[i] == '\r' ? '\n' : points[i])), 0)) {
        return false;
      }
    }
    return true;
  }

  bool Click(ScreenPoint at) override {
    Display* d = connection_.get();
    XTestFakeMotionEvent(d, -1, at.x, at.y, CurrentTime);
    XTestFakeButtonEvent(d, 1, True, CurrentTime);
    XTestFakeButtonEvent(d, 1, False, CurrentTime);
    XSync(d, False);
    return true;
  }

 private:
  // Keys of the keyboard that carry no symbol: characters the keyboard lacks are lent one in
  // turn. A lent key keeps its symbol until its turn comes again, so that the program receiving
  // the key still finds the symbol when it reads the event.
  void FindSpareKeys() {
    Display* d = connection_.get();
    int first = 0, last = 0, perKey = 0;
    XDisplayKeycodes(d, &first, &last);
    KeySym* map = XGetKeyboardMapping(d, static_cast<KeyCode>(first), last - first + 1, &perKey);
    if (map == nullptr) return;
    for (int code = first; code <= last; ++code) {
      bool empty = true;
      for (int k = 0; k < perKey; ++k)
        empty = empty && map[(code - first) * perKey + k] == NoSymbol;
      if (empty) spare_.push_back(static_cast<KeyCode>(code));
    }
    XFree(map);
  }

  KeyCode Lend(KeySym keysym) {
    if (spare_.empty()) return 0;
    Display* d = connection_.get();
    KeyCode code = spare_[next_++ % spare_.size()];
    KeySym both[2] = {keysym, keysym};
    x11::ErrorTrap trap(d);
    XChangeKeyboardMapping(d, code, 2, both, 1);
    return trap.Failed() ? 0 : code;
  }

  x11::Connection connection_;
  std::vector<KeyCode> spare_;
  size_t next_ = 0;
};

}  // namespace

std::unique_ptr<Input> OpenX11Input(const std::string& display) {
  auto input = std::make_unique<X11Input>(display);
  if (!input->Ready()) return nullptr;
  return input;
}

}  // namespace ravonde
