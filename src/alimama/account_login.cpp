#include <atomic>
#include <optional>

#include "alimama/alimama.h"
#include "alimama/cookie_capture.h"
#include "base/json.h"
#include "service/service_channel.h"
#include "service/service_commands.h"
#include "service/service_session.h"

namespace ravonde {
namespace {

std::atomic<CookieCapture*> installedCapture{nullptr};

}  // namespace

void SetCookieCapture(CookieCapture* capture) {
  installedCapture.store(capture);
}

CookieCapture* GetCookieCapture() {
  return installedCapture.load();
}

bool TAlimamaUser::Login(int kind) {
  SignedIn = false;
  Cookie.clear();
  CookieCapture* capture = GetCookieCapture();
  std::string captured =
      capture != nullptr ? capture->CapturePublisherCookies(Owner.context().settings, kind) : "";
  if (captured.empty()) return false;
  Cookie = std::move(captured);
  if (ReloadContext()) {
    SignedIn = true;
  } else {
    // A session the platform does not know is no session: signed out means no cookie.
    Cookie.clear();
  }
  return SignedIn;
}

// The authorisation only renews the conversion token. It leaves the publisher session as it is:
// signing the account out here would stop its earnings and orders until the user signed in
// again, for no gain.
void TAlimamaUser::Authorize() {
  CookieCapture* capture = GetCookieCapture();
  TaobaoCookie = capture != nullptr ? capture->CaptureTaobaoCookies(Owner.context().settings) : "";
  if (TaobaoCookie.empty()) return;
  std::optional<Json> reply =
      CallService(Owner.context(), service_command::kAuth, AuthRequest(TaobaoCookie));
  if (reply && reply->contains("token")) {
    Owner.context().service.TbToken = JsonText(*reply, "token");
  }
}

}  // namespace ravonde
