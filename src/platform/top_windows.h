#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace ravonde {

// A top-level window of the system; 0 is none.
using WindowHandle = uint64_t;

struct ScreenRect {
  int x = 0;
  int y = 0;
  int width = 0;
  int height = 0;
};

// The top-level windows of other programs, for sending into a chat window.
class TopWindows {
 public:
  virtual ~TopWindows() = default;
  // The first window, in the system's stacking order from the bottom, whose class (on X11 the
  // class part of WM_CLASS) is windowClass and whose title (ANSI text) is title; an empty class
  // or title matches any. 0 when there is none.
  virtual WindowHandle Find(const std::string& windowClass, const std::string& title) = 0;
  // The window is of that class, compared as the system compares class names (on Windows
  // without regard to letter case); false when it is gone.
  virtual bool HasClass(WindowHandle window, const std::string& windowClass) = 0;
  // Raises the window and gives it the keyboard focus.
  virtual bool Activate(WindowHandle window) = 0;
  // Where the window is on the screen, frame excluded; no value when it is gone.
  virtual std::optional<ScreenRect> Rectangle(WindowHandle window) = 0;
  // The top-level window that has the keyboard focus; 0 when none has.
  virtual WindowHandle Active() = 0;
  // The window's title (ANSI text); empty when it has none or is gone.
  virtual std::string Title(WindowHandle window) = 0;
  // Gives the window that title (ANSI text); false when it is gone.
  virtual bool SetTitle(WindowHandle window, const std::string& title) = 0;
};

}  // namespace ravonde
