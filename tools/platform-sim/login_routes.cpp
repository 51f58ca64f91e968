// The login pages of the account windows: the portal's mini login and the marketplace login.
// Their forms take the demo accounts ("demo" / "demo", and "demo2" / "demo" for trying a switch
// of accounts); a successful login sends the browser
// through a sign-on address of the publisher host (or of the marketplace home host) that sets the
// session cookies, HttpOnly ones among them, and goes on to the page the login was asked for.
//
// Session cookies of the publisher host: cookie2 (HttpOnly, "s" + member id), _tb_token_, t
// (HttpOnly), cna, login (HttpOnly). Of the marketplace home host: cookie2 (HttpOnly), unb
// (HttpOnly, the member id), _tb_token_, t.
#include <cctype>

#include "areas.h"
#include "escapes.h"

namespace ravonde::sim {
namespace {

constexpr const char* kDemoPassword = "demo";

// The login form; hidden fields carry the query of the page that showed it.
std::string LoginForm(const std::string& title, const std::string& action,
                      const std::vector<std::pair<std::string, std::string>>& hidden,
                      const std::string& error) {
  std::string fields;
  for (const auto& [name, value] : hidden) {
    fields += "<input type=\"hidden\" name=\"" + name + "\" value=\"" + HtmlEscape(value) + "\">";
  }
  return "<!DOCTYPE html><html><head><meta charset=\"utf-8\"><title>" + title +
         "</title><style>body{font-family:sans-serif;font-size:13px;margin:12px}"
         "input{display:block;width:200px;margin:4px 0 8px}</style></head><body>"
         "<h3 style=\"margin:0 0 8px\">" +
         title +
         "</h3>"
         "<form id=\"login-form\" method=\"post\" action=\"" +
         action + "\">" + fields +
         (error.empty() ? "" : "<p id=\"error\" style=\"color:#c00\">" + error + "</p>") +
         "<label>账号<input id=\"username\" name=\"username\"></label>"
         "<label>密码<input id=\"password\" name=\"password\" type=\"password\"></label>"
         "<button id=\"login-button\" type=\"submit\">登录</button></form></body></html>\n";
}

// The member the form's account signs in; none for a wrong name or password.
std::optional<int64_t> DemoAccount(const Exchange& ex) {
  if (ex.Form("password") != kDemoPassword) return std::nullopt;
  const std::string user = ex.Form("username");
  if (user == "demo") return kDemoMember;
  if (user == "demo2") return kSecondDemoMember;
  return std::nullopt;
}

// The ticket of a sign-on address: the member it signs in. A simulator needs no secret here.
std::string Ticket(int64_t member) {
  return "ST-" + std::to_string(member);
}

std::optional<int64_t> TicketMember(const std::string& ticket) {
  if (ticket.rfind("ST-", 0) != 0 || ticket.size() == 3) return std::nullopt;
  for (size_t i = 3; i < ticket.size(); ++i) {
    if (!std::isdigit(static_cast<unsigned char>(ticket[i]))) return std::nullopt;
  }
  return std::stoll(ticket.substr(3));
}

// The path and query of a redirect address when it points at the host itself; "/" + fallback
// for any other address, so that the sign-on never sends the browser elsewhere.
std::string LocalTarget(const Exchange& ex, const std::string& target,
                        const std::string& fallback) {
  for (std::string_view scheme : {"http", "https"}) {
    std::string origin = ex.sim.Url(ex.role, scheme, "");
    if (target.rfind(origin, 0) == 0 && target.size() > origin.size() &&
        target[origin.size()] == '/') {
      return target.substr(origin.size());
    }
  }
  return fallback;
}

void SetCookie(Exchange& ex, const std::string& name, const std::string& value, bool httpOnly) {
  ex.response.set_header("Set-Cookie",
                         name + "=" + value + "; Path=/" + (httpOnly ? "; HttpOnly" : ""));
}

// Where a login of the publisher goes once the account signed in: the publisher's sign-on, or
// the page updater of old browsers.
std::string AfterPublisherLogin(const Exchange& ex, int64_t member, const std::string& redirect) {
  if (ex.sim.scenarios().Active("login-page-updater")) {
    return ex.sim.Url(HostRole::kMarketHome, "https", "/markets/tbhome/ali-page-updater");
  }
  return ex.sim.Url(
      HostRole::kPublisher, "http",
      "/member/sso.htm?ticket=" + Ticket(member) + "&redirect=" + UrlEscape(redirect));
}

}  // namespace

void AddLoginRoutes(Simulator& sim) {
  Scenarios& scenarios = sim.scenarios();
  scenarios.Register("login-page-updater",
                     "a login of the publisher ends on the marketplace's page updater (old "
                     "browsers)");
  scenarios.Register("login-account-limit",
                     "a login of the publisher ends on the media host's account-limit page, "
                     "after the session cookies are set");

  Router& r = sim.router();
  // The portal's mini login; on success the publisher's sign-on sets the session.
  r.Get(HostRole::kPortal, "/member/minilogin\\.htm", [](Exchange& ex) {
    ex.Html(LoginForm("登录", "/member/minilogin.htm", {{"redirect", ex.Query("redirect")}}, ""));
  });
  r.Post(HostRole::kPortal, "/member/minilogin\\.htm", [](Exchange& ex) {
    const std::optional<int64_t> member = DemoAccount(ex);
    if (!member) {
      ex.Html(LoginForm("登录", "/member/minilogin.htm", {{"redirect", ex.Form("redirect")}},
                        "账号或密码错误"));
      return;
    }
    ex.Redirect(302, AfterPublisherLogin(ex, *member, ex.Form("redirect")));
  });

  // The marketplace login, for the publisher (back through the login host's taobaoke page) and
  // for the authorisation (back to the marketplace's about page).
  r.Get(HostRole::kMarketLogin, "/member/login\\.jhtml", [](Exchange& ex) {
    ex.Html(LoginForm("淘宝网 - 登录", "/member/login.jhtml",
                      {{"redirectURL", ex.Query("redirectURL")}, {"from", ex.Query("from")}}, ""));
  });
  r.Post(HostRole::kMarketLogin, "/member/login\\.jhtml", [](Exchange& ex) {
    const std::optional<int64_t> member = DemoAccount(ex);
    if (!member) {
      ex.Html(LoginForm("淘宝网 - 登录", "/member/login.jhtml",
                        {{"redirectURL", ex.Form("redirectURL")}, {"from", ex.Form("from")}},
                        "账号或密码错误"));
      return;
    }
    if (ex.Form("from") == "alimama") {
      ex.Redirect(302,
                  ex.sim.Url(HostRole::kMarketLogin, "http",
                             "/member/taobaoke/login.htm?is_login=1&ticket=" + Ticket(*member)));
      return;
    }
    std::string target = ex.Form("redirectURL");
    std::string home = ex.sim.Url(HostRole::kMarketHome, "https", "");
    std::string path =
        target.rfind(home + "/", 0) == 0 ? target.substr(home.size()) : "/tbhome/page/about/home";
    ex.Redirect(302, ex.sim.Url(HostRole::kMarketHome, "https",
                                "/member/sso.htm?ticket=" + Ticket(*member) +
                                    "&redirect=" + UrlEscape(home + path)));
  });
  r.Get(HostRole::kMarketLogin, "/member/taobaoke/login\\.htm", [](Exchange& ex) {
    std::optional<int64_t> member = TicketMember(ex.Query("ticket"));
    if (!member) {
      ex.Redirect(302, ex.sim.Url(HostRole::kMarketLogin, "https", "/member/login.jhtml"));
      return;
    }
    ex.Redirect(302, AfterPublisherLogin(ex, *member,
                                         ex.sim.Url(HostRole::kPublisher, "http", "/myunion.htm")));
  });

  // Sign-on addresses: the session cookies of their host, then the page asked for.
  r.Get(HostRole::kPublisher, "/member/sso\\.htm", [](Exchange& ex) {
    std::optional<int64_t> member = TicketMember(ex.Query("ticket"));
    if (!member) {
      ex.Reply(403, "bad ticket");
      return;
    }
    SetCookie(ex, "cookie2", "s" + std::to_string(*member), true);
    SetCookie(ex, "_tb_token_", "tbtok" + std::to_string(*member % 100000), false);
    SetCookie(ex, "t", "a1b2c3d4e5f6", true);
    SetCookie(ex, "cna", "cnaDemo01", false);
    SetCookie(ex, "login", "true", true);
    if (ex.sim.scenarios().Active("login-account-limit")) {
      ex.Redirect(302, ex.sim.Url(HostRole::kMedia, "http", "/user/limit_status.htm?from=union"));
      return;
    }
    ex.Redirect(302,
                ex.sim.Url(ex.role, "http", LocalTarget(ex, ex.Query("redirect"), "/myunion.htm")));
  });
  r.Get(HostRole::kMarketHome, "/member/sso\\.htm", [](Exchange& ex) {
    std::optional<int64_t> member = TicketMember(ex.Query("ticket"));
    if (!member) {
      ex.Reply(403, "bad ticket");
      return;
    }
    SetCookie(ex, "cookie2", "m" + std::to_string(*member), true);
    SetCookie(ex, "unb", std::to_string(*member), true);
    SetCookie(ex, "_tb_token_", "mtok" + std::to_string(*member % 100000), false);
    SetCookie(ex, "t", "f6e5d4c3b2a1", false);
    ex.Redirect(302, ex.sim.Url(ex.role, "https",
                                LocalTarget(ex, ex.Query("redirect"), "/tbhome/page/about/home")));
  });

  // The marketplace pages the windows watch for.
  auto page = [](const std::string& title) {
    return [title](Exchange& ex) {
      ex.Html("<!DOCTYPE html><html><head><meta charset=\"utf-8\"><title>" + title +
              "</title></head><body><h1>" + title + "</h1></body></html>\n");
    };
  };
  r.Get(HostRole::kMarketHome, "/tbhome/page/about/home", page("关于淘宝"));
  r.Get(HostRole::kMarketHome, "/tbhome/page/about/taobao", page("淘宝网"));
  r.Get(HostRole::kMarketHome, "/markets/tbhome/ali-page-updater", page("请升级浏览器"));
}

}  // namespace ravonde::sim
