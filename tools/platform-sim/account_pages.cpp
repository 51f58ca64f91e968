// The portal's login pages and the media host's account-limit page.
#include "areas.h"

namespace ravonde::sim {
namespace {

// Title and body go in without escaping, so callers pass text that is already valid HTML.
std::string Page(const std::string& title, const std::string& body) {
  return "<!DOCTYPE html><html><head><meta charset=\"utf-8\"><title>" + title +
         "</title></head><body>" + body + "</body></html>\n";
}

}  // namespace

// The paths are regular expressions, hence the escaped dots. The pages are fixed text and depend
// on neither session nor scenario.
void AddAccountPages(Simulator& sim) {
  Router& r = sim.router();
  r.Get(HostRole::kPortal, "/member/login\\.htm",
        [](Exchange& ex) { ex.Html(Page("登录", "<h1>阿里妈妈登录</h1>")); });
  r.Get(HostRole::kPortal, "/member/minilogin\\.htm",
        [](Exchange& ex) { ex.Html(Page("登录", "<h1>阿里妈妈登录</h1>")); });
  r.Get(HostRole::kMedia, "/user/limit_status\\.htm",
        [](Exchange& ex) { ex.Html(Page("帐号受限", "<p>该帐号未通过审核和实名认证。</p>")); });
}

}  // namespace ravonde::sim
