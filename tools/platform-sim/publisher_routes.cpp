// The publisher host: the union pages and the JSON endpoints' envelope.
#include <cctype>

#include "areas.h"
#include "escapes.h"

namespace ravonde::sim {
namespace {

using Json = nlohmann::ordered_json;

// {"ok": ..., "data": ...} as the query's "ok" and "data" ask: ok true, false, missing, or any
// other text as a JSON text; data array, object, null, missing, or any other text as a number.
void Envelope(Exchange& ex) {
  Json reply = Json::object();
  std::string ok = ex.HasQuery("ok") ? ex.Query("ok") : "true";
  if (ok == "true") {
    reply["ok"] = true;
  } else if (ok == "false") {
    reply["ok"] = false;
  } else if (ok != "missing") {
    reply["ok"] = ok;
  }
  std::string data = ex.HasQuery("data") ? ex.Query("data") : "object";
  if (data == "array") {
    reply["data"] =
        Json::array({{{"id", 101}, {"name", "推广位一"}}, {{"id", 102}, {"name", "推广位二"}}});
  } else if (data == "object") {
    reply["data"] = {{"memberid", 123456789}, {"mmNick", "测试账号"}};
  } else if (data == "null") {
    reply["data"] = nullptr;
  } else if (data != "missing") {
    reply["data"] = 0;
  }
  ex.Json(reply);
}

}  // namespace

void AddPublisherRoutes(Simulator& sim) {
  Scenarios& scenarios = sim.scenarios();
  scenarios.Register("session-ended",
                     "the publisher's JSON endpoints redirect (302) to the portal's login page, "
                     "as they do when the session cookie is no longer valid");
  scenarios.Register("account-limit",
                     "the publisher's JSON endpoints redirect (302) to the media host's "
                     "account-limit page");

  Router& r = sim.router();
  r.AddFilter(HostRole::kPublisher, "/(common|report|overview)/.*", [](Exchange& ex) {
    if (ex.sim.scenarios().Active("session-ended")) {
      std::string back = ex.sim.Url(ex.role, ex.scheme, ex.path);
      ex.Redirect(302, ex.sim.Url(HostRole::kPortal, "http",
                                  "/member/login.htm?redirect=" + UrlEscape(back)));
      return true;
    }
    if (ex.sim.scenarios().Active("account-limit")) {
      ex.Redirect(302, ex.sim.Url(HostRole::kMedia, "http", "/user/limit_status.htm?from=union"));
      return true;
    }
    return false;
  });

  // A JSON endpoint whose envelope the query chooses, for the envelope rules of every endpoint.
  r.Get(HostRole::kPublisher, "/common/envelope\\.json", Envelope);

  r.Get(HostRole::kPublisher, "/myunion\\.htm", [](Exchange& ex) {
    ex.Html(
        "<!DOCTYPE html><html><head><title>我的联盟</title></head><body>"
        "<h1>我的联盟</h1></body></html>\n");
  });
  r.Get(HostRole::kPublisher, "/", [](Exchange& ex) {
    ex.Html(
        "<!DOCTYPE html><html><head><title>阿里妈妈</title></head><body>"
        "<a href=\"/myunion.htm\">我的联盟</a></body></html>\n");
  });
}

}  // namespace ravonde::sim
