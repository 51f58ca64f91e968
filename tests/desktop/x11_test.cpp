// Input and windows on the test's X display, seen from a window of a client of its own, as a
// chat program would see them.
#include "platform/x11/x11_desktop.h"

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "base/codepage.h"

// Last: Xlib's macros (None, Bool, Status) clash with names in the headers above.
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/keysym.h>

namespace ravonde {
namespace {

// Another program's window: its own connection, a class, a UTF-8 title, mapped at a place.
class ChatWindow {
 public:
  ChatWindow(const char* windowClass, const std::string& title, int x, int y) {
    display_ = XOpenDisplay(nullptr);
    if (display_ == nullptr) return;
    XSetWindowAttributes attributes{};
    attributes.event_mask = KeyPressMask | ButtonPressMask | FocusChangeMask;
    window_ = XCreateWindow(display_, DefaultRootWindow(display_), x, y, 320, 200, 0,
                            CopyFromParent, InputOutput, CopyFromParent, CWEventMask, &attributes);
    std::string name = "chat";
    XClassHint hint{name.data(), const_cast<char*>(windowClass)};
    XSetClassHint(display_, window_, &hint);
    XChangeProperty(display_, window_, XInternAtom(display_, "_NET_WM_NAME", False),
                    XInternAtom(display_, "UTF8_STRING", False), 8, PropModeReplace,
                    reinterpret_cast<const unsigned char*>(title.data()),
                    static_cast<int>(title.size()));
    XMapWindow(display_, window_);
    XSync(display_, False);
  }
  ~ChatWindow() {
    if (display_ != nullptr) XCloseDisplay(display_);
  }
  ChatWindow(const ChatWindow&) = delete;
  ChatWindow& operator=(const ChatWindow&) = delete;

  Window window() const { return window_; }

  // The key presses and clicks that reached the window so far, one readable line each; the
  // keysym is read when the event is, as the program would read it.
  std::vector<std::string> Events() {
    std::vector<std::string> lines;
    XSync(display_, False);
    while (XPending(display_) > 0) {
      XEvent event{};
      XNextEvent(display_, &event);
      if (event.type == MappingNotify) {
        XRefreshKeyboardMapping(&event.xmapping);
      } else if (event.type == KeyPress) {
        KeySym sym = NoSymbol;
        char text[8] = {};
        XLookupString(&event.xkey, text, sizeof text, &sym, nullptr);
        if (IsModifierKey(sym)) continue;
        char line[64];
        std::snprintf(line, sizeof line, "key %lx%s%s%s", sym,
                      (event.xkey.state & ControlMask) ? " control" : "",
                      (event.xkey.state & ShiftMask) ? " shift" : "",
                      (event.xkey.state & Mod1Mask) ? " alt" : "");
        lines.push_back(line);
      } else if (event.type == ButtonPress) {
        lines.push_back("click " + std::to_string(event.xbutton.button) + " " +
                        std::to_string(event.xbutton.x) + " " + std::to_string(event.xbutton.y));
      }
    }
    return lines;
  }

 private:
  Display* display_ = nullptr;
  Window window_ = 0;
};

TEST(X11Desktop, FindsActivatesAndTypesIntoAnotherProgramsWindow) {
  const std::string title = "测试群 (3)";
  ChatWindow other("OtherClass", title, 20, 30);
  ChatWindow chat("ChatClass", title, 140, 160);
  std::unique_ptr<TopWindows> windows = OpenX11Windows();
  std::unique_ptr<Input> input = OpenX11Input();
  ASSERT_NE(windows, nullptr);
  ASSERT_NE(input, nullptr);

  // Class and title (ANSI) both count; an empty one matches any.
  EXPECT_EQ(windows->Find("ChatClass", Ansi(title)), chat.window());
  EXPECT_EQ(windows->Find("ChatClass", ""), chat.window());
  EXPECT_EQ(windows->Find("OtherClass", Ansi(title)), other.window());
  EXPECT_EQ(windows->Find("ChatClass", Ansi("测试群")), 0u);
  EXPECT_EQ(windows->Find("NoSuchClass", ""), 0u);

  std::optional<ScreenRect> place = windows->Rectangle(chat.window());
  ASSERT_TRUE(place.has_value());
  EXPECT_EQ(place->x, 140);
  EXPECT_EQ(place->y, 160);
  EXPECT_EQ(place->width, 320);
  EXPECT_EQ(place->height, 200);

  EXPECT_EQ(windows->Title(chat.window()), Ansi(title));
  ASSERT_TRUE(windows->Activate(other.window()));
  EXPECT_EQ(windows->Active(), other.window());
  ASSERT_TRUE(windows->Activate(chat.window()));
  EXPECT_EQ(windows->Active(), chat.window());
  ASSERT_TRUE(input->PressKey(XK_v, kModifierControl));
  ASSERT_TRUE(input->PressKey(XK_Return, kModifierControl | kModifierAlt));
  // "A" sits on the shifted level of its key; "中" on no key of the keyboard.
  ASSERT_TRUE(input->TypeText(Ansi("aA中\r\n")));
  ASSERT_TRUE(input->Click({place->x + 10, place->y + 20}));
  std::vector<std::string> expected = {"key 76 control", "key ff0d control alt", "key 61",
                                       "key 41 shift",   "key 1004e2d",          "key ff0d",
                                       "click 1 10 20"};
  std::vector<std::string> events;
  for (int i = 0; i < 100 && events.size() < expected.size(); ++i) {
    for (std::string& line : chat.Events()) events.push_back(line);
    if (events.size() < expected.size()) std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  EXPECT_EQ(events, expected);
  EXPECT_TRUE(other.Events().empty());
}

TEST(X11Desktop, AWindowThatIsGoneIsNoError) {
  std::unique_ptr<TopWindows> windows = OpenX11Windows();
  ASSERT_NE(windows, nullptr);
  Window gone = 0;
  {
    ChatWindow chat("ChatClass", "gone", 0, 0);
    gone = chat.window();
  }
  EXPECT_EQ(windows->Find("ChatClass", ""), 0u);
  EXPECT_EQ(windows->Rectangle(gone), std::nullopt);
  EXPECT_EQ(windows->Title(gone), "");
  EXPECT_FALSE(windows->Activate(gone));
  EXPECT_EQ(OpenX11Windows(":98765"), nullptr);
}

}  // namespace
}  // namespace ravonde
