#pragma once

#include <X11/Xlib.h>

#include <string>

namespace ravonde::x11 {

// An open display, closed with the object.
class Connection {
 public:
  explicit Connection(const std::string& name)
      : display_(XOpenDisplay(name.empty() ? nullptr : name.c_str())) {}
  ~Connection() {
    if (display_ != nullptr) XCloseDisplay(display_);
  }
  Connection(const Connection&) = delete;
  Connection& operator=(const Connection&) = delete;

  Display* get() const { return display_; }

 private:
  Display* display_;
};

// Turns the errors the server reports for requests made while it lives into a result instead
// of Xlib's default, which ends the process. One trap at a time in the process.
class ErrorTrap {
 public:
  explicit ErrorTrap(Display* display);
  ~ErrorTrap();
  ErrorTrap(const ErrorTrap&) = delete;
  ErrorTrap& operator=(const ErrorTrap&) = delete;

  // Waits for the server to answer every request so far; true when one of them failed.
  bool Failed();

 private:
  Display* display_;
  int (*previous_)(Display*, XErrorEvent*);
};

}  // namespace ravonde::x11
