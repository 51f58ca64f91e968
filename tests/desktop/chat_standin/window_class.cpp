// Apart from the Qt code: Xlib's macros clash with Qt's names.
#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <string>

void SetWindowClass(unsigned long window, const char* windowClass) {
  Display* display = XOpenDisplay(nullptr);
  if (display == nullptr) return;
  std::string name = "chat-standin";
  std::string cls = windowClass;
  XClassHint hint{};
  hint.res_name = name.data();
  hint.res_class = cls.data();
  XSetClassHint(display, window, &hint);
  XFlush(display);
  XCloseDisplay(display);
}
