// Share links of the platform's app ("https://<share host>/h.CODE", on each of the share hosts): a
// short page answered with status 200 whose script assigns the shared address to a variable;
// browsers go on from there. Not a redirect, so a client that follows only redirects stops on the
// page.
//
// Codes of the demo (the shared address is built on the simulator's own hosts):
//   h.Item564     an item page, item 560000000564
//   h.Click564    a click page whose "tu" is that item page
//   h.Coupon01    a coupon apply page of shop coupon 5c0a…01
//   h.Landing1    a coupon landing page of activity 1a0d…01 and item 560000000564
//   h.Escaped     the item page, written with "\/" and "&amp;" as scripts and pages write them
//   h.Outside     an address on no host of the platform
//   h.NoScript    a page that names no address
//   any other     a page that names no address (an expired share)
// The scenario "share-pages" adds codes or replaces them: {"CODE": "address", ...}.
#include "areas.h"
#include "escapes.h"

namespace ravonde::sim {
namespace {

std::string SharePage(const std::string& script) {
  return "<!DOCTYPE html><html><head><meta charset=\"utf-8\"><title>手机淘宝</title></head>"
         "<body>\n<div class=\"tip\">正在打开……</div>\n" +
         script + "</body></html>\n";
}

std::string Script(const std::string& quotedAddress) {
  return "<script>\nvar shareId = 'share';\nvar url = " + quotedAddress +
         ";\nsetTimeout(function () { location.replace(url); }, 10);\n</script>\n";
}

std::string Quoted(std::string address) {
  for (size_t at = address.find('\''); at != std::string::npos; at = address.find('\'', at + 2)) {
    address.replace(at, 1, "\\'");
  }
  return "'" + address + "'";
}

void SharePageRoute(Exchange& ex) {
  const std::string code = ex.path.substr(1);  // "h.XXXX"
  Simulator& sim = ex.sim;
  const std::string item = sim.Url(HostRole::kItem, "https", "/item.htm?id=560000000564");

  nlohmann::json custom = sim.scenarios().Active("share-pages")
                              ? sim.scenarios().Params("share-pages")
                              : nlohmann::json::object();
  if (custom.is_object() && custom.contains(code) && custom[code].is_string()) {
    return ex.Html(SharePage(Script(Quoted(custom[code].get<std::string>()))));
  }
  std::string target;
  if (code == "h.Item564") {
    target = item;
  } else if (code == "h.Click564") {
    target = sim.Url(HostRole::kClick, "https", "/t_js?tu=" + UrlEscape(item));
  } else if (code == "h.Coupon01") {
    target = sim.Url(HostRole::kCouponApply, "https",
                     "/unify_apply.htm?activityId=5c0a0000000000000000000000000001"
                     "&sellerId=2200000123");
  } else if (code == "h.Landing1") {
    target = sim.Url(HostRole::kCouponLanding, "https",
                     "/coupon/edetail?activityId=1a0d0000000000000000000000000001"
                     "&itemId=560000000564");
  } else if (code == "h.Escaped") {
    std::string written = sim.Url(HostRole::kItem, "https", "/item.htm?spm=a.b&id=560000000564");
    for (size_t at = written.find('/'); at != std::string::npos; at = written.find('/', at + 2)) {
      written.replace(at, 1, "\\/");
    }
    written.replace(written.find('&'), 1, "&amp;");
    return ex.Html(SharePage(Script(Quoted(written))));
  } else if (code == "h.Outside") {
    target = "https://shop.example.invalid/item/560000000564";
  }
  if (target.empty()) return ex.Html(SharePage("<p>分享内容已失效</p>\n"));
  ex.Html(SharePage(Script(Quoted(target))));
}

}  // namespace

void AddShareRoutes(Simulator& sim) {
  sim.scenarios().Register("share-pages",
                           "share pages of the codes {\"h.CODE\": \"address\", ...} name those "
                           "addresses in their script; the other codes as usual");
  for (HostRole role : {HostRole::kShare, HostRole::kShareC, HostRole::kShareE}) {
    sim.router().Get(role, "/h\\.[A-Za-z0-9]+", SharePageRoute);
  }
}

}  // namespace ravonde::sim
