// Routes that every host serves, for the failures and redirects a client must survive.
#include <charconv>

#include "areas.h"

namespace ravonde::sim {
namespace {

int NumberAfter(std::string_view text, size_t start, int fallback) {
  int value = fallback;
  if (start <= text.size()) std::from_chars(text.data() + start, text.data() + text.size(), value);
  return value;
}

void Echo(Exchange& ex) {
  ex.Json({{"ok", true},
           {"data",
            {{"role", Info(ex.role).name},
             {"scheme", ex.scheme},
             {"method", ex.request.method},
             {"path", ex.path},
             {"query", ex.query},
             {"cookie", ex.request.get_header_value("Cookie")},
             {"body", ex.request.body}}}});
}

}  // namespace

void AddCommonRoutes(Simulator& sim) {
  Router& r = sim.router();
  constexpr auto every = Router::kEveryRole;

  // The request as received, in an envelope.
  r.Add("*", every, "/echo", Echo);

  // /status/NNN answers with that status.
  r.Add("*", every, "/status/[1-5][0-9][0-9]", [](Exchange& ex) {
    int status = NumberAfter(ex.path, 8, 500);
    ex.Reply(status, "status " + std::to_string(status) + "\n");
  });

  // /slow?ms=N answers after N ms (60 s when not given).
  r.Add("*", every, "/slow", [](Exchange& ex) {
    int ms = NumberAfter(ex.Query("ms"), 0, 60000);
    if (ex.sim.Sleep(std::chrono::milliseconds(ms))) ex.Reply(200, "slow reply\n");
  });

  // /drop closes the connection in the middle of its reply.
  r.Add("*", every, "/drop", [](Exchange& ex) { ex.Drop(); });

  // /redirect/loop redirects (302) to itself, for ever.
  r.Add("*", every, "/redirect/loop",
        [](Exchange& ex) { ex.Redirect(302, ex.sim.Url(ex.role, ex.scheme, "/redirect/loop")); });

  // /redirect/moved is moved for good (301) to /echo.
  r.Add("*", every, "/redirect/moved",
        [](Exchange& ex) { ex.Redirect(301, ex.sim.Url(ex.role, ex.scheme, "/echo")); });

  // /redirect/chain/N?code=C: N redirects with status C (302 when not given), each to the next
  // host role, then the echo.
  r.Add("*", every, "/redirect/chain/[0-9]+", [](Exchange& ex) {
    int left = NumberAfter(ex.path, 16, 0);
    if (left <= 0) return Echo(ex);
    int code = NumberAfter(ex.Query("code"), 0, 302);
    auto next = static_cast<HostRole>((static_cast<size_t>(ex.role) + 1) % kHostRoles.size());
    std::string target = "/redirect/chain/" + std::to_string(left - 1);
    if (ex.HasQuery("code")) target += "?code=" + std::to_string(code);
    ex.Redirect(code, ex.sim.Url(next, ex.scheme, target));
  });
}

}  // namespace ravonde::sim
