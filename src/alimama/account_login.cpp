#include <optional>

#include "alimama/alimama.h"
#include "alimama/cookie_capture.h"
#include "base/json.h"
#include "service/service_channel.h"
#include "service/service_commands.h"
#include "service/service_session.h"

namespace ravonde {

bool TAlimamaUser::Login(int kind) {
  SignedIn = false;
  Cookie.clear();
  const Context& context = Owner.context();
  std::string captured = context.cookies.CapturePublisherCookies(context.settings, kind);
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
  const Context& context = Owner.context();
  TaobaoCookie = context.cookies.CaptureTaobaoCookies(context.settings);
  if (TaobaoCookie.empty()) return;
  std::optional<Json> reply =
      CallService(Owner.context(), service_command::kAuth, AuthRequest(TaobaoCookie));
  if (reply && reply->contains("token")) {
    Owner.context().service.TbToken = JsonText(*reply, "token");
  }
}

}  // namespace ravonde
