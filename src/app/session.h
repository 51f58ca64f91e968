#pragma once

#include <memory>
#include <string>

#include "app/plugin.h"
#include "base/context.h"
#include "http/http_pool.h"
#include "service/service_session.h"
#include "store/member_session.h"

namespace ravonde {

class TAlimama;
class TQQRichEdit;
class TGoodCoupons;

// The state of one run of the program: the signed-in member's parts and the objects that the
// start-up makes and keeps until the program ends. The context reaches it (Context::session).
struct Session {
  Session();
  ~Session();
  Session(const Session&) = delete;
  Session& operator=(const Session&) = delete;

  // First, so that it outlives every object below that sends requests.
  HttpPool Http;
  TServiceSession Service;
  MemberSession Member;
  TPlugins Plugins;

  std::string ProgramVersion;
  std::unique_ptr<TAlimama> Alimama;
  std::unique_ptr<TQQRichEdit> QQRichEdit;
  std::unique_ptr<TGoodCoupons> GoodCoupons;
};

// The context of a program with this session and the shared objects given.
Context MakeContext(Session& session, const BuildSettings& settings, UiDispatcher& ui,
                    MessageBoxPresenter& messageBoxes, CrashPresenter& crashes,
                    CookieCapture& cookies, Clipboard& clipboard, Shell& shell,
                    DesktopDevices& devices);

}  // namespace ravonde
