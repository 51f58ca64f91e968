// The CLIPBOARD selection of an X display for a program without a toolkit. A thread of its own,
// on a connection of its own, owns the selection and answers the programs that paste, so that
// they are served whatever the program's main thread is doing (sleeping between two keys).
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <poll.h>
#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <cstring>
#include <list>
#include <map>
#include <mutex>
#include <thread>

#include "base/codepage.h"
#include "base/picture_decoder.h"
#include "base/picture_encoder.h"
#include "platform/clipboard.h"
#include "platform/x11/x11_connection.h"
#include "platform/x11/x11_desktop.h"

namespace ravonde {
namespace {

using Clock = std::chrono::steady_clock;
using std::chrono::milliseconds;

// Blocks above this go in pieces (INCR), as no request may carry more than the server allows.
constexpr size_t kIncrThreshold = 256 * 1024;
constexpr size_t kIncrPiece = 64 * 1024;
// A paster that stops taking the pieces of a block is given up after this long.
constexpr milliseconds kTransferTimeout{10000};
// How long taking the selection, and reading another owner's, may take.
constexpr milliseconds kOwnTimeout{3000};
constexpr milliseconds kReadTimeout{3000};
// What is read from another owner at most.
constexpr size_t kReadLimit = 64 << 20;
// How long the end of the process waits for pastes still being served.
constexpr milliseconds kFinishTimeout{5000};

constexpr const char kPictureTarget[] = "image/png";

// The targets the items go out as: each format under its own name with its bytes, as the
// desktop program puts them, and the usual types for programs that know only those.
std::map<std::string, std::string> TargetsOf(const std::vector<ClipboardItem>& items) {
  std::map<std::string, std::string> targets;
  for (const ClipboardItem& item : items) {
    targets[item.format] = item.bytes;
    if (item.format == kClipboardText) {
      const std::string utf8 = AnsiToUtf8Text(std::string(UpToZero(item.bytes)));
      for (const char* type : {"UTF8_STRING", "text/plain;charset=utf-8", "text/plain"}) {
        targets[type] = utf8;
      }
    } else if (item.format == kClipboardHtml) {
      if (std::optional<std::string_view> html = HtmlOfClipboardBlock(item.bytes)) {
        targets["text/html"] = std::string(UpToZero(*html));
      }
    }
  }
  return targets;
}

// Takes the next event of one type for the window, leaving the others queued; false at the
// deadline.
bool NextEvent(Display* d, Window window, int type, XEvent& event, Clock::time_point deadline) {
  for (;;) {
    if (XCheckTypedWindowEvent(d, window, type, &event)) return true;
    const auto left = std::chrono::duration_cast<milliseconds>(deadline - Clock::now()).count();
    if (left <= 0) return false;
    pollfd fd{ConnectionNumber(d), POLLIN, 0};
    poll(&fd, 1, static_cast<int>(std::min<long long>(left, 50)));
  }
}

// Reads a property of the window whole and deletes it; its type through `type`.
std::optional<std::string> TakeProperty(Display* d, Window window, Atom property, Atom& type) {
  std::string bytes;
  int format = 0;
  unsigned long count = 0, after = 0;
  unsigned char* data = nullptr;
  long offset = 0;
  do {
    if (XGetWindowProperty(d, window, property, offset, 1 << 20, False, AnyPropertyType, &type,
                           &format, &count, &after, &data) != Success) {
      return std::nullopt;
    }
    // 32-bit items arrive as longs, whatever their size on this machine.
    const size_t unit = format == 32 ? sizeof(long) : format / 8;
    if (data != nullptr) {
      bytes.append(reinterpret_cast<char*>(data), count * unit);
      XFree(data);
      data = nullptr;
    }
    offset += static_cast<long>(count * (format / 8) / 4);
    if (bytes.size() > kReadLimit) return std::nullopt;
  } while (after > 0);
  XDeleteProperty(d, window, property);
  return bytes;
}

class X11Clipboard : public Clipboard {
 public:
  explicit X11Clipboard(const std::string& display) : display_(display), connection_(display) {}

  ~X11Clipboard() override {
    if (!thread_.joinable()) return;
    {
      std::unique_lock lock(mutex_);
      // Programs that are still taking a picture in pieces get it whole.
      changed_.wait_for(lock, kFinishTimeout, [this] { return transferCount_ == 0; });
      stop_ = true;
      Wake();
    }
    thread_.join();
    close(wake_[0]);
    close(wake_[1]);
  }

  bool Start() {
    Display* d = connection_.get();
    if (d == nullptr || pipe(wake_) != 0) return false;
    clipboard_ = XInternAtom(d, "CLIPBOARD", False);
    targets_ = XInternAtom(d, "TARGETS", False);
    timestamp_ = XInternAtom(d, "TIMESTAMP", False);
    incr_ = XInternAtom(d, "INCR", False);
    window_ = XCreateSimpleWindow(d, DefaultRootWindow(d), 0, 0, 1, 1, 0, 0, 0);
    XSelectInput(d, window_, PropertyChangeMask);
    // A request may carry what the server allows, less its own header.
    long units = XExtendedMaxRequestSize(d);
    if (units == 0) units = XMaxRequestSize(d);
    incrThreshold_ = std::min(kIncrThreshold, static_cast<size_t>(units) * 4 - 1024);
    thread_ = std::thread([this] { Serve(); });
    return true;
  }

  bool SetFormats(const std::vector<ClipboardItem>& items) override {
    bool all = true;
    std::vector<ClipboardItem> kept;
    for (const ClipboardItem& item : items) {
      if (item.format.empty()) {
        all = false;
      } else {
        kept.push_back(item);
      }
    }
    std::map<std::string, std::string> targets = TargetsOf(kept);
    return Own(std::move(targets), std::move(kept), std::nullopt) && all;
  }

  std::optional<std::string> GetFormat(const std::string& format) override {
    if (OwnsSelection()) {
      std::lock_guard lock(mutex_);
      for (const ClipboardItem& item : items_) {
        if (item.format == format) return std::string(UpToZero(item.bytes));
      }
      return std::nullopt;
    }
    if (std::optional<std::string> bytes = ReadSelection(format)) {
      return std::string(UpToZero(*bytes));
    }
    // Text that another program copied comes as UTF-8 text only.
    if (format != kClipboardText) return std::nullopt;
    std::optional<std::string> utf8 = ReadSelection("UTF8_STRING");
    if (!utf8) return std::nullopt;
    return Utf8ToAnsiText(std::string(UpToZero(*utf8)));
  }

  bool SetBitmap(const Bitmap& bitmap) override {
    std::string png = EncodePng(bitmap);
    if (png.empty()) return false;
    return Own({{kPictureTarget, std::move(png)}}, {}, bitmap);
  }

  std::optional<Bitmap> GetBitmap() override {
    if (OwnsSelection()) {
      std::lock_guard lock(mutex_);
      return bitmap_;
    }
    std::optional<std::string> png = ReadSelection(kPictureTarget);
    if (!png) return std::nullopt;
    return DecodePng(*png);
  }

 private:
  // Whether the selection is still ours, as the server says: another program may have taken it
  // before our serving thread has heard of it.
  bool OwnsSelection() {
    Window window;
    Atom selection;
    {
      std::lock_guard lock(mutex_);
      if (!owner_) return false;
      window = window_;
      selection = clipboard_;
    }
    x11::Connection connection(display_);
    return connection.get() != nullptr && XGetSelectionOwner(connection.get(), selection) == window;
  }

  // A block that a paster takes in pieces.
  struct Transfer {
    Window requestor;
    Atom property;
    Atom type;
    std::string bytes;
    size_t sent = 0;
    bool done = false;
    Clock::time_point deadline;
  };

  void Wake() {
    const char byte = 0;
    [[maybe_unused]] ssize_t written = write(wake_[1], &byte, 1);
  }

  // Hands the content to the serving thread and waits until it owns the selection with it.
  bool Own(std::map<std::string, std::string> targets, std::vector<ClipboardItem> items,
           std::optional<Bitmap> bitmap) {
    std::unique_lock lock(mutex_);
    pending_ = std::move(targets);
    items_ = std::move(items);
    bitmap_ = std::move(bitmap);
    const uint64_t wanted = ++wanted_;
    Wake();
    changed_.wait_for(lock, kOwnTimeout, [&] { return taken_ >= wanted; });
    return taken_ >= wanted && owner_;
  }

  // Reads a target of the selection from its owner, another program, on a connection of the
  // call's own; pieces (INCR) are collected.
  std::optional<std::string> ReadSelection(const std::string& targetName) {
    x11::Connection connection(display_);
    Display* d = connection.get();
    if (d == nullptr) return std::nullopt;
    const Window window = XCreateSimpleWindow(d, DefaultRootWindow(d), 0, 0, 1, 1, 0, 0, 0);
    XSelectInput(d, window, PropertyChangeMask);
    const Atom property = XInternAtom(d, "RAVONDE_SELECTION", False);
    const Atom incr = XInternAtom(d, "INCR", False);
    XConvertSelection(d, XInternAtom(d, "CLIPBOARD", False),
                      XInternAtom(d, targetName.c_str(), False), property, window, CurrentTime);
    Clock::time_point deadline = Clock::now() + kReadTimeout;
    XEvent event{};
    if (!NextEvent(d, window, SelectionNotify, event, deadline) ||
        event.xselection.property == None) {
      return std::nullopt;
    }
    Atom type = None;
    std::optional<std::string> bytes = TakeProperty(d, window, property, type);
    if (!bytes || type != incr) return bytes;
    // In pieces: each new value of the property is the next one, an empty one the end.
    std::string whole;
    for (;;) {
      deadline = Clock::now() + kReadTimeout;
      do {
        if (!NextEvent(d, window, PropertyNotify, event, deadline)) return std::nullopt;
      } while (event.xproperty.atom != property || event.xproperty.state != PropertyNewValue);
      std::optional<std::string> piece = TakeProperty(d, window, property, type);
      if (!piece) return std::nullopt;
      // The first change seen may be the size's own, taken already.
      if (type == None) continue;
      if (piece->empty()) return whole;
      whole += *piece;
      if (whole.size() > kReadLimit) return std::nullopt;
    }
  }

  // The serving thread: takes the selection when asked and answers the pasters.
  void Serve() {
    Display* d = connection_.get();
    for (;;) {
      uint64_t wanted = 0;
      std::map<std::string, std::string> pending;
      {
        std::lock_guard lock(mutex_);
        if (stop_) break;
        if (wanted_ != taken_) {
          wanted = wanted_;
          pending = pending_;
        }
      }
      if (wanted != 0) TakeSelection(wanted, std::move(pending));
      while (XPending(d)) {
        XEvent event{};
        XNextEvent(d, &event);
        Handle(event);
      }
      DropStaleTransfers();
      XFlush(d);
      pollfd fds[2] = {{ConnectionNumber(d), POLLIN, 0}, {wake_[0], POLLIN, 0}};
      poll(fds, 2, 100);
      if (fds[1].revents & POLLIN) {
        char drain[64];
        [[maybe_unused]] ssize_t n = read(wake_[0], drain, sizeof drain);
      }
    }
    XDestroyWindow(d, window_);
    XFlush(d);
  }

  void TakeSelection(uint64_t wanted, std::map<std::string, std::string> targets) {
    Display* d = connection_.get();
    // The selection is taken at a time the server gave: a property change of our own window.
    XChangeProperty(d, window_, timestamp_, XA_INTEGER, 32, PropModeAppend, nullptr, 0);
    XEvent event{};
    Time time = CurrentTime;
    const Clock::time_point deadline = Clock::now() + kOwnTimeout;
    while (NextEvent(d, window_, PropertyNotify, event, deadline)) {
      if (event.xproperty.atom == timestamp_) {
        time = event.xproperty.time;
        break;
      }
    }
    XSetSelectionOwner(d, clipboard_, window_, time);
    const bool owned = XGetSelectionOwner(d, clipboard_) == window_;
    offered_.clear();
    for (auto& [name, bytes] : targets) {
      offered_.emplace(XInternAtom(d, name.c_str(), False), std::move(bytes));
    }
    ownedSince_ = time;
    std::lock_guard lock(mutex_);
    owner_ = owned;
    taken_ = wanted;
    changed_.notify_all();
  }

  void Handle(const XEvent& event) {
    switch (event.type) {
      case SelectionRequest:
        Answer(event.xselectionrequest);
        break;
      case SelectionClear:
        if (event.xselectionclear.selection == clipboard_) {
          // Another program took the clipboard.
          offered_.clear();
          std::lock_guard lock(mutex_);
          owner_ = false;
          items_.clear();
          bitmap_.reset();
        }
        break;
      case PropertyNotify:
        if (event.xproperty.state == PropertyDelete) NextPiece(event.xproperty);
        break;
      default:
        break;
    }
  }

  void Answer(const XSelectionRequestEvent& request) {
    Display* d = connection_.get();
    // Obsolete pasters name no property: the target is the property then.
    const Atom property = request.property != None ? request.property : request.target;
    bool served = false;
    {
      x11::ErrorTrap trap(d);  // the paster's window may be gone already
      bool ours;
      {
        std::lock_guard lock(mutex_);
        ours = owner_ && request.selection == clipboard_ &&
               (request.time == CurrentTime || request.time >= ownedSince_);
      }
      if (ours) served = Reply(request, property);
      XSelectionEvent reply{};
      reply.type = SelectionNotify;
      reply.display = d;
      reply.requestor = request.requestor;
      reply.selection = request.selection;
      reply.target = request.target;
      reply.property = served ? property : None;
      reply.time = request.time;
      XSendEvent(d, request.requestor, False, NoEventMask, reinterpret_cast<XEvent*>(&reply));
      if (trap.Failed() && served) DropTransfersOf(request.requestor);
    }
  }

  bool Reply(const XSelectionRequestEvent& request, Atom property) {
    Display* d = connection_.get();
    if (request.target == targets_) {
      std::vector<long> atoms{static_cast<long>(targets_), static_cast<long>(timestamp_)};
      for (const auto& [target, bytes] : offered_) atoms.push_back(static_cast<long>(target));
      XChangeProperty(d, request.requestor, property, XA_ATOM, 32, PropModeReplace,
                      reinterpret_cast<unsigned char*>(atoms.data()),
                      static_cast<int>(atoms.size()));
      return true;
    }
    if (request.target == timestamp_) {
      long time = static_cast<long>(ownedSince_);
      XChangeProperty(d, request.requestor, property, XA_INTEGER, 32, PropModeReplace,
                      reinterpret_cast<unsigned char*>(&time), 1);
      return true;
    }
    auto offered = offered_.find(request.target);
    if (offered == offered_.end()) return false;
    const std::string& bytes = offered->second;
    if (bytes.size() <= incrThreshold_) {
      XChangeProperty(d, request.requestor, property, request.target, 8, PropModeReplace,
                      reinterpret_cast<const unsigned char*>(bytes.data()),
                      static_cast<int>(bytes.size()));
      return true;
    }
    // In pieces: the size first; each piece follows when the paster deleted the one before.
    XSelectInput(d, request.requestor, PropertyChangeMask);
    long size = static_cast<long>(bytes.size());
    XChangeProperty(d, request.requestor, property, incr_, 32, PropModeReplace,
                    reinterpret_cast<unsigned char*>(&size), 1);
    transfers_.push_back({request.requestor, property, request.target, bytes, 0, false,
                          Clock::now() + kTransferTimeout});
    CountTransfers();
    return true;
  }

  void NextPiece(const XPropertyEvent& deleted) {
    Display* d = connection_.get();
    for (auto t = transfers_.begin(); t != transfers_.end(); ++t) {
      if (t->requestor != deleted.window || t->property != deleted.atom) continue;
      x11::ErrorTrap trap(d);
      if (t->done) {
        // The paster took the empty piece that ends the block.
        EndTransfer(t);
        return;
      }
      const size_t piece = std::min(kIncrPiece, t->bytes.size() - t->sent);
      XChangeProperty(d, t->requestor, t->property, t->type, 8, PropModeReplace,
                      reinterpret_cast<const unsigned char*>(t->bytes.data() + t->sent),
                      static_cast<int>(piece));
      t->sent += piece;
      t->done = piece == 0;
      t->deadline = Clock::now() + kTransferTimeout;
      if (trap.Failed()) EndTransfer(t);
      return;
    }
  }

  void EndTransfer(std::list<Transfer>::iterator t) {
    const Window requestor = t->requestor;
    transfers_.erase(t);
    bool more = false;
    for (const Transfer& other : transfers_) more = more || other.requestor == requestor;
    if (!more) XSelectInput(connection_.get(), requestor, NoEventMask);
    CountTransfers();
  }

  void DropTransfersOf(Window requestor) {
    transfers_.remove_if([&](const Transfer& t) { return t.requestor == requestor; });
    CountTransfers();
  }

  void DropStaleTransfers() {
    const Clock::time_point now = Clock::now();
    for (auto t = transfers_.begin(); t != transfers_.end();) {
      auto next = std::next(t);
      if (t->deadline < now) {
        x11::ErrorTrap trap(connection_.get());
        EndTransfer(t);
      }
      t = next;
    }
  }

  void CountTransfers() {
    std::lock_guard lock(mutex_);
    transferCount_ = transfers_.size();
    changed_.notify_all();
  }

  const std::string display_;
  x11::Connection connection_;
  Window window_ = 0;
  Atom clipboard_ = 0, targets_ = 0, timestamp_ = 0, incr_ = 0;
  size_t incrThreshold_ = kIncrThreshold;
  int wake_[2] = {-1, -1};
  std::thread thread_;

  // The serving thread's own.
  std::map<Atom, std::string> offered_;
  Time ownedSince_ = CurrentTime;
  std::list<Transfer> transfers_;

  // Shared with the serving thread.
  std::mutex mutex_;
  std::condition_variable changed_;
  std::map<std::string, std::string> pending_;
  uint64_t wanted_ = 0, taken_ = 0;
  bool owner_ = false;
  std::vector<ClipboardItem> items_;
  std::optional<Bitmap> bitmap_;
  size_t transferCount_ = 0;
  bool stop_ = false;
};

}  // namespace

std::unique_ptr<Clipboard> OpenX11Clipboard(const std::string& display) {
  auto clipboard = std::make_unique<X11Clipboard>(display);
  if (!clipboard->Start()) return nullptr;
  return clipboard;
}

}  // namespace ravonde
