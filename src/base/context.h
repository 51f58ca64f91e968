#pragma once

namespace ravonde {

struct BuildSettings;
class UiDispatcher;
class MessageBoxPresenter;
class CrashPresenter;
class CookieCapture;
class Clipboard;
class Shell;
class DesktopDevices;
class HttpPool;
struct TServiceSession;
class MemberSession;
struct Session;

// What the process shares, handed by reference to each object that needs part of it. Every
// member is a reference: a program cannot start without one of them, and nothing falls back to
// a stand-in behind its back. Only the types are declared here, so that every layer may take a
// context; a user includes the header of the member it uses.
//
// The program's main (the desktop program, the command-line tool, a test fixture) makes the
// objects, builds the context from them and keeps both for as long as anything uses them.
struct Context {
  const BuildSettings& settings;
  UiDispatcher& ui;
  MessageBoxPresenter& messageBoxes;
  CrashPresenter& crashes;  // the crash window (service/crash_report.h)
  CookieCapture& cookies;   // the sign-in windows (alimama/cookie_capture.h)
  Clipboard& clipboard;
  Shell& shell;
  DesktopDevices& devices;  // keys, windows and shortcuts of group sending
  // Every HTTP request of the program goes through it (http/http_pool.h), so that connections
  // are kept between them.
  HttpPool& http;
  // The signed-in state, each part at the layer that owns it: the service's session
  // (service/service_session.h), the member's settings and library (store/member_session.h),
  // and the program's objects that hold both (app/session.h).
  TServiceSession& service;
  MemberSession& member;
  Session& session;
};

}  // namespace ravonde
