#pragma once

#include <string>

namespace ravonde {

struct BuildSettings;

// The windows in which the user signs in to the platform belong to the desktop program; the
// account flows of the core reach them through this interface. Each call shows its window
// modally and returns the cookies captured there as "name=value; " pairs (every cookie of the
// address, HttpOnly ones included), or empty text when the user closed the window or the
// capture timed out. The cookies are secrets of the user's account: they stay in memory and are
// never written to a file or a log.
class CookieCapture {
 public:
  virtual ~CookieCapture() = default;
  // The publisher host's cookies after a login: kind 1 the portal's mini login, kind 0 the
  // marketplace login for the publisher, any other kind a window on no page.
  // The settings name the hosts of the login pages.
  virtual std::string CapturePublisherCookies(const BuildSettings& settings, int kind) = 0;
  // The marketplace cookies of the authorisation window.
  virtual std::string CaptureTaobaoCookies(const BuildSettings& settings) = 0;
};

// The capture of programs without windows: every capture gives nothing.
class NoCookieCapture : public CookieCapture {
 public:
  std::string CapturePublisherCookies(const BuildSettings&, int) override { return {}; }
  std::string CaptureTaobaoCookies(const BuildSettings&) override { return {}; }
};

}  // namespace ravonde
