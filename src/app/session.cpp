/*
 * Makes and ends the session and gathers its parts with the shared objects into one Context.
 */
#include "app/session.h"

#include "alimama/alimama.h"
#include "sending/qq_rich_edit.h"
#include "store/good_coupons.h"

namespace ravonde {

// Defined here because the unique_ptr members need their complete classes for deletion, and the
// header only declares those.
Session::Session() = default;
Session::~Session() = default;

Context MakeContext(Session& session, const BuildSettings& settings, UiDispatcher& ui,
                    MessageBoxPresenter& messageBoxes, CrashPresenter& crashes,
                    CookieCapture& cookies, Clipboard& clipboard, Shell& shell,
                    DesktopDevices& devices) {
  return Context{settings, ui,      messageBoxes, crashes,         cookies,        clipboard,
                 shell,    devices, session.Http, session.Service, session.Member, session};
}

}  // namespace ravonde
