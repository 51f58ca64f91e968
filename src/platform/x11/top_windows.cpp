/*
 * Finds, inspects and activates top-level windows over one X connection, talking to the window
 * manager through EWMH root properties and falling back to plain Xlib requests where it offers
 * none. The public methods open an x11::ErrorTrap and then call the private helpers, which read
 * properties and free what Xlib allocated. Window titles are handled as UTF-8 inside and converted
 * from and to ANSI at the public methods. A handle is the X window id, with 0 for no window, and
 * since a window can vanish between two requests, results depend on what the trap caught.
 */
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <vector>

#include "base/codepage.h"
#include "platform/x11/x11_connection.h"
#include "platform/x11/x11_desktop.h"

namespace ravonde {
namespace {

// The private helpers open no trap of their own: a trap holds a process-wide, non-recursive mutex,
// so a second one on the same thread would deadlock. A new public method should open one trap and
// then call helpers, not other public methods.
class X11Windows : public TopWindows {
 public:
  explicit X11Windows(const std::string& display) : connection_(display) {}

  // Must be true before any other method is called, since they use the display without a null
  // check; OpenX11Windows sees to that.
  bool Ready() const { return connection_.get() != nullptr; }

  // An empty class or title matches anything, so with both empty the first candidate is returned.
  // Candidates come bottom first, so of several matches the lowest in the stack wins.
  WindowHandle Find(const std::string& windowClass, const std::string& title) override {
    Display* d = connection_.get();
    const std::string utf8Title = AnsiToUtf8Text(title);
    x11::ErrorTrap trap(d);  // a window may go away while it is looked at
    for (Window window : Candidates()) {
      if (!windowClass.empty() && ClassOf(window) != windowClass) continue;
      if (!title.empty() && TitleOf(window) != utf8Title) continue;
      return window;
    }
    return 0;
  }

  bool HasClass(WindowHandle window, const std::string& windowClass) override {
    x11::ErrorTrap trap(connection_.get());
    const bool same = ClassOf(static_cast<Window>(window)) == windowClass;
    // A vanished window reads as an empty class, which would equal an empty windowClass; the trap
    // turns that case into false.
    return same && !trap.Failed();
  }

  // True means that the server reported no error for the requests, not that the window already has
  // the focus: a window manager handles the message later and may decline it.
  bool Activate(WindowHandle handle) override {
    Display* d = connection_.get();
    const Window window = static_cast<Window>(handle);
    x11::ErrorTrap trap(d);
    if (WindowManagerActivates()) {
      // A window manager decides the focus itself: ask it, as a pager does.
      XEvent event{};
      event.xclient.type = ClientMessage;
      event.xclient.window = window;
      event.xclient.message_type = Intern("_NET_ACTIVE_WINDOW");
      event.xclient.format = 32;
      // Source indication 2 is EWMH's value for pagers and other tools that act directly for the
      // user.
      event.xclient.data.l[0] = 2;
      event.xclient.data.l[1] = CurrentTime;
      // The message goes to the root window with the substructure masks, because that is where a
      // window manager listens; the window to activate is named inside the event.
      XSendEvent(d, DefaultRootWindow(d), False, SubstructureRedirectMask | SubstructureNotifyMask,
                 &event);
    } else {
      XRaiseWindow(d, window);
      XSetInputFocus(d, window, RevertToParent, CurrentTime);
    }
    return !trap.Failed();
  }

  std::optional<ScreenRect> Rectangle(WindowHandle handle) override {
    Display* d = connection_.get();
    const Window window = static_cast<Window>(handle);
    x11::ErrorTrap trap(d);
    XWindowAttributes attributes{};
    // Failed() must come last here, as it sees only errors of requests already made.
    if (!XGetWindowAttributes(d, window, &attributes) || trap.Failed()) return std::nullopt;
    int x = 0, y = 0;
    Window child = 0;
    // The attributes give a position relative to the parent, which may be a window manager's
    // frame. Translating the window's own corner 0,0 to the root gives screen coordinates whatever
    // the nesting.
    if (!XTranslateCoordinates(d, window, attributes.root, 0, 0, &x, &y, &child)) {
      return std::nullopt;
    }
    return ScreenRect{x, y, attributes.width, attributes.height};
  }

  WindowHandle Active() override {
    Display* d = connection_.get();
    const Window root = DefaultRootWindow(d);
    x11::ErrorTrap trap(d);
    if (WindowManagerActivates()) {
      std::vector<unsigned long> active = ListProperty(root, "_NET_ACTIVE_WINDOW", XA_WINDOW);
      return active.empty() ? 0 : active.front();
    }
    Window focus = 0;
    int revert = 0;
    XGetInputFocus(d, &focus, &revert);
    // PointerRoot means that the focus follows the pointer, so no particular window can be named.
    if (focus == None || focus == PointerRoot) return 0;
    // The focus may sit in a child: its top-level window is the root's child above it.
    for (Window window = focus;;) {
      Window rootReturn = 0, parent = 0;
      Window* children = nullptr;
      unsigned int count = 0;
      if (!XQueryTree(d, window, &rootReturn, &parent, &children, &count) || trap.Failed()) {
        return 0;
      }
      if (children != nullptr) XFree(children);
      // With focus in C, a child of B, whose parent is the root, the first pass moves to B and the
      // second returns B. A parent of 0 means that the root itself was reached, which also ends
      // the climb.
      if (parent == root || parent == 0) return window;
      window = parent;
    }
  }

  std::string Title(WindowHandle window) override {
    x11::ErrorTrap trap(connection_.get());
    std::string title = TitleOf(static_cast<Window>(window));
    // Failed() is asked after the reading, so a title read from a window that went away in the
    // middle is dropped.
    return trap.Failed() ? std::string() : Utf8ToAnsiText(title);
  }

  bool SetTitle(WindowHandle handle, const std::string& title) override {
    Display* d = connection_.get();
    const Window window = static_cast<Window>(handle);
    const std::string utf8Title = AnsiToUtf8Text(title);
    x11::ErrorTrap trap(d);
    // Both names: the EWMH one that window managers show, and WM_NAME for the rest.
    for (Atom name : {Intern("_NET_WM_NAME"), Intern("WM_NAME")}) {
      // With format 8 the length counts bytes, not characters, and needs no terminating zero.
      XChangeProperty(d, window, name, Intern("UTF8_STRING"), 8, PropModeReplace,
                      reinterpret_cast<const unsigned char*>(utf8Title.data()),
                      static_cast<int>(utf8Title.size()));
    }
    return !trap.Failed();
  }

 private:
  Atom Intern(const char* name) { return XInternAtom(connection_.get(), name, False); }

  // The values of a window property of 32-bit items (windows, atoms).
  std::vector<unsigned long> ListProperty(Window window, const char* name, Atom type) {
    Display* d = connection_.get();
    Atom actualType = 0;
    int format = 0;
    unsigned long count = 0, after = 0;
    unsigned char* data = nullptr;
    std::vector<unsigned long> values;
    // The length limit counts 32-bit units, so at most 65536 items are read. An absent property
    // still returns Success, with no type and no data, which is why type, format and pointer are
    // checked too.
    if (XGetWindowProperty(d, window, Intern(name), 0, 65536, False, type, &actualType, &format,
                           &count, &after, &data) == Success &&
        data != nullptr && format == 32 && actualType == type) {
      // Xlib hands out format 32 items as an array of long, even where long has 64 bits; reading
      // them as uint32_t would split the values there.
      auto* items = reinterpret_cast<unsigned long*>(data);
      values.assign(items, items + count);
    }
    if (data != nullptr) XFree(data);
    return values;
  }

  // Looks the atom up in the list of supported hints on the root. It is asked afresh at each use,
  // so a window manager started later is noticed.
  bool WindowManagerActivates() {
    const Atom active = Intern("_NET_ACTIVE_WINDOW");
    for (unsigned long atom :
         ListProperty(DefaultRootWindow(connection_.get()), "_NET_SUPPORTED", XA_ATOM)) {
      if (atom == active) return true;
    }
    return false;
  }

  // The programs' top-level windows, bottom first: the window manager's list, else (no window
  // manager) the root's children that are shown.
  std::vector<Window> Candidates() {
    Display* d = connection_.get();
    const Window root = DefaultRootWindow(d);
    std::vector<Window> windows;
    for (unsigned long window : ListProperty(root, "_NET_CLIENT_LIST_STACKING", XA_WINDOW)) {
      windows.push_back(window);
    }
    if (!windows.empty()) return windows;
    Window rootReturn = 0, parent = 0;
    Window* children = nullptr;
    unsigned int count = 0;
    if (!XQueryTree(d, root, &rootReturn, &parent, &children, &count)) return windows;
    for (unsigned int i = 0; i < count; ++i) {
      XWindowAttributes attributes{};
      // Override-redirect windows, such as menus and tooltips, bypass the window manager and are
      // no program's main window. A child that vanished since the query fails the first test and
      // is skipped.
      if (XGetWindowAttributes(d, children[i], &attributes) && !attributes.override_redirect &&
          attributes.map_state == IsViewable) {
        windows.push_back(children[i]);
      }
    }
    if (children != nullptr) XFree(children);
    return windows;
  }

  std::string ClassOf(Window window) {
    XClassHint hint{};
    if (!XGetClassHint(connection_.get(), window, &hint)) return {};
    // WM_CLASS holds two strings, instance and class, as in "xterm" and "XTerm"; only the second
    // is compared. It is copied before both are freed.
    std::string name = hint.res_class != nullptr ? hint.res_class : "";
    if (hint.res_name != nullptr) XFree(hint.res_name);
    if (hint.res_class != nullptr) XFree(hint.res_class);
    return name;
  }

  // The title in UTF-8: the EWMH name, else WM_NAME in whatever encoding it was set.
  std::string TitleOf(Window window) {
    Display* d = connection_.get();
    const Atom utf8 = Intern("UTF8_STRING");
    Atom actualType = 0;
    int format = 0;
    unsigned long count = 0, after = 0;
    unsigned char* data = nullptr;
    std::string title;
    if (XGetWindowProperty(d, window, Intern("_NET_WM_NAME"), 0, 65536, False, utf8, &actualType,
                           &format, &count, &after, &data) == Success &&
        data != nullptr && actualType == utf8 && format == 8) {
      title.assign(reinterpret_cast<char*>(data), count);
      XFree(data);
      return title;
    }
    if (data != nullptr) XFree(data);
    XTextProperty property{};
    if (!XGetWMName(d, window, &property)) return {};
    char** list = nullptr;
    int items = 0;
    // A positive result counts characters that could not be converted and still comes with a
    // usable list; only negative values are errors.
    if (Xutf8TextPropertyToTextList(d, &property, &list, &items) >= Success && items > 0) {
      title = list[0];
    }
    if (list != nullptr) XFreeStringList(list);
    if (property.value != nullptr) XFree(property.value);
    return title;
  }

  x11::Connection connection_;
};

}  // namespace

std::unique_ptr<TopWindows> OpenX11Windows(const std::string& display) {
  auto windows = std::make_unique<X11Windows>(display);
  if (!windows->Ready()) return nullptr;
  return windows;
}

}  // namespace ravonde
