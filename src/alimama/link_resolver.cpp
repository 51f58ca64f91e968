#include <algorithm>
#include <charconv>
#include <chrono>
#include <optional>

#include "alimama/alimama.h"
#include "alimama/link_address.h"
#include "alimama/platform_request.h"
#include "alimama/query.h"
#include "alimama/reply_fields.h"
#include "base/ascii.h"
#include "base/build_settings.h"
#include "base/codepage.h"
#include "base/json.h"
#include "base/regex.h"
#include "base/text_helpers.h"
#include "base/ui_dispatcher.h"
#include "http/http_pool.h"
#include "service/service_channel.h"
#include "service/service_commands.h"

namespace ravonde {
namespace {

// The last character class ends in "&amp;" written out as five characters, so a link may end in
// any of them.
constexpr const char* kLinkPattern =
    R"((http|ftp|https):\/\/[\w\-_]+(\.[\w\-_]+)+([\w\-\.,@?^=%&:/~\+#]*[\w\-\@?^=%&amp;/~\+#])?)";

// Redirects and click-page steps that one walk follows at most: as many as PlatformRequest
// follows redirects.
constexpr int kMaxWalkHops = 30;
// The item that a landing host's item page names, in the data of its script.
constexpr const char* kItemOfPagePattern = R"(["']?itemId["']?\s*[:=]\s*["']?([0-9]{1,19}))";

// A page of the walk is read only for a shop coupon's title and count, or an item's id.
constexpr int64_t kMaxPageBytes = 4 << 20;

// A decimal 64-bit number, with an optional sign; no value for anything else.
std::optional<int64_t> ReadInt64(std::string_view text) {
  if (!text.empty() && text.front() == '+') text.remove_prefix(1);
  if (text.empty() || text.front() == '+') return std::nullopt;
  int64_t value = 0;
  auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (error != std::errc() || end != text.data() + text.size()) return std::nullopt;
  return value;
}

std::string ShopCouponAddress(const BuildSettings& settings, const std::string& activityId,
                              const std::string& sellerId) {
  return "https://" + settings.mobileShopHost + "/shop/coupon.htm?activity_id=" + activityId +
         "&seller_id=" + sellerId;
}

bool OnHost(const std::string& host, const std::string& role) {  // any letter case
  return SameIgnoringAsciiCase(host, role);
}

// One hop of a walk. The walk's handle keeps what each hop receives in its cookie store for the
// later hops; redirects come back to the walk.
HttpResult Fetch(HttpClient& client, const BuildSettings& settings, const std::string& url,
                 const std::string& referer, std::chrono::milliseconds timeout) {
  HttpRequest request;
  request.url = url;
  request.headers = {"Connection: close"};
  request.userAgent = kPlatformUserAgent;
  request.referer = referer;
  request.keepCookies = true;
  request.caBundle = settings.caBundle;
  request.maxBody = kMaxPageBytes;
  timeout = std::max(timeout, std::chrono::milliseconds(1));
  request.timeouts.connect = timeout;
  request.timeouts.whole = timeout;
  return Perform(request, client);
}

// The shop coupon page that a coupon address stands for: the coupon apply host's two pages and,
// with the enhanced recognition, the landing host's shop coupon ("/quan/detail"), which shows the
// same coupon; none for any other address.
std::optional<std::string> ShopCouponPageOf(const BuildSettings& settings,
                                            const LinkAddress& address, bool enhanced) {
  if (OnHost(address.host, settings.couponApplyHost)) {
    if (address.document == "unify_apply_result_tmall.htm") {
      return ShopCouponAddress(settings, GetQueryParam(address.query, "activity_id"),
                               GetQueryParam(address.query, "seller_id"));
    }
    if (address.document == "unify_apply.htm") {
      return ShopCouponAddress(settings, GetQueryParam(address.query, "activityId"),
                               GetQueryParam(address.query, "sellerId"));
    }
  }
  if (enhanced && OnHost(address.host, settings.couponLandingHost) &&
      address.path == "/quan/detail") {
    return ShopCouponAddress(settings, GetQueryParam(address.query, "activityId"),
                             GetQueryParam(address.query, "sellerId"));
  }
  return std::nullopt;
}

// The item that an item page's address names. Only a positive id names an item: -1 would pass
// for a shop coupon page, 0 for no kind.
std::optional<int64_t> ItemOfAddress(const BuildSettings& settings, const LinkAddress& address) {
  if (!OnHost(address.host, settings.itemHost) && !OnHost(address.host, settings.mallItemHost)) {
    return std::nullopt;
  }
  if (address.document != "item.htm" && address.document != "item.html") return std::nullopt;
  std::optional<int64_t> id = ReadInt64(GetQueryParam(address.query, "id"));
  if (!id || *id <= 0) return std::nullopt;
  return id;
}

// Where a page that was fetched sends the walk on: the click page to its target and, with the
// enhanced recognition, a share page to the address its script names when that is one of the
// platform's; none when the walk ends on the page.
std::optional<std::string> NextOfPage(const BuildSettings& settings, const std::string& address,
                                      const std::string& body, bool enhanced) {
  const LinkAddress fetched = ParseLinkAddress(address);
  if (OnHost(fetched.host, settings.clickHost) && fetched.document == "t_js") {
    return GetQueryParam(fetched.query, "tu");
  }
  if (enhanced && IsShareHost(settings, fetched.host)) {
    std::string shared = SharePageTarget(body);
    if (!shared.empty() && IsPlatformHost(settings, ParseLinkAddress(shared).host)) return shared;
  }
  return std::nullopt;
}

// A shop coupon page: its title and remaining count (ANSI page), the activity and the seller from
// its address.
void ReadShopCouponPage(const std::string& address, const std::string& page, TAuction& result) {
  result.id = -1;
  result.title = RegexMatch(page, "<dt>(.+?)</dt>", 1);
  std::string remain = RegexMatch(page, "<span class=\"rest\">(\\d+)</span>", 1);
  int32_t count = 0;
  auto [last, error] = std::from_chars(remain.data(), remain.data() + remain.size(), count);
  if (!remain.empty() && error == std::errc() && last == remain.data() + remain.size()) {
    result.couponRemain = count;
  }
  result.url = RegexMatch(address, "activity_id=(.{32})", 1);
  if (result.url.empty()) result.url = RegexMatch(address, "activityId=(.{32})", 1);
  result.sellerId = ReadInt64(RegexMatch(address, "seller_id=(\\d+)", 1)).value_or(0);
  if (result.sellerId == 0) {
    result.sellerId = ReadInt64(RegexMatch(address, "sellerId=(\\d+)", 1)).value_or(0);
  }
}

}  // namespace

TLinks TAlimama::FindLinks(const std::string& text) {
  return RegexMatchAll(text, kLinkPattern);
}

// Where a walk ended: the address it reached and the last page it received there or before (as
// received), or the item of an item page address, which ends the walk unfetched.
struct TAlimama::WalkEnd {
  std::string address;
  std::string body;
  std::optional<int64_t> item;
};

// The walk is bounded so that no link can hold the caller for good:
// - at most kMaxWalkHops (30) redirects and click-page steps are followed; the walk ends on the
//   address the last one gave, unfetched;
// - an attempt that fails (another status than 2xx, 301 and 302, a time-out, a network or TLS
//   error) is repeated on the same address, after the pauses of PlatformRequest's retry policy,
//   until its maxFailedAttempts (3) have failed in this walk;
// - each attempt ends after PlatformRequest's attemptTimeout (10 s), the whole walk after its
//   totalTime (30 s).
// Only http and https addresses without control characters are fetched; any other address ends
// the walk where it stands. A walk that ends early is classified by the address it reached, like
// one that ended normally: a link of no known kind so keeps id 0. A share page followed counts
// as a hop.
void TAlimama::ResolveLink(const std::string& link, TAuction& result, Recognition recognition) {
  result.id = 0;
  const bool enhanced = recognition == Recognition::kEnhanced;
  const WalkEnd end = Walk(link, enhanced, result.landingUrl);
  if (end.item) {
    SetItem(result, *end.item);
    return;
  }
  if (result.landingUrl.empty()) result.landingUrl = end.address;

  const BuildSettings& settings = context_.settings;
  const LinkAddress address = ParseLinkAddress(end.address);
  if (OnHost(address.host, settings.mobileShopHost) && address.document == "coupon.htm") {
    ReadShopCouponPage(end.address, Utf8ToAnsiText(end.body), result);
    return;
  }
  if (!OnHost(address.host, settings.couponLandingHost) || address.document != "edetail") return;
  if (enhanced && address.path == "/item/edetail") {
    // An item whose id the address carries encrypted: its page names the item.
    std::optional<int64_t> id =
        ReadInt64(RegexMatch(Utf8ToAnsiText(end.body), kItemOfPagePattern, 1));
    if (id && *id > 0) SetItem(result, *id);
    return;
  }
  ReadCouponLanding(end.address, result);
}

TAlimama::WalkEnd TAlimama::Walk(const std::string& link, bool enhanced, std::string& landingUrl) {
  const BuildSettings& settings = context_.settings;
  const PlatformRequestLimits limits = RequestLimits;
  RetrySchedule retries(limits.Retry());
  WalkEnd end;
  end.address = link;
  std::string& current = end.address;
  std::string referer;
  HttpClient client(context_.http);  // starts without cookies
  int hops = 0;
  bool retriesLeft = true;
  // Why the last attempt got no reply; empty once one did.
  std::string failure;
  SetLastFailure("");

  for (;;) {
    const LinkAddress address = ParseLinkAddress(current);
    if (std::optional<std::string> page = ShopCouponPageOf(settings, address, enhanced)) {
      landingUrl = current;
      current = std::move(*page);
    }
    end.item = ItemOfAddress(settings, address);
    if (end.item) return end;

    const std::chrono::milliseconds left = retries.Left();
    if (!FetchableLink(current, ParseLinkAddress(current)) || hops > kMaxWalkHops || !retriesLeft ||
        left.count() <= 0) {
      if (!failure.empty() || left.count() <= 0) {
        SetLastFailure(failure.empty() ? "time-out: the walk's time ran out" : failure);
      }
      return end;
    }
    const std::string sentReferer = referer;
    referer = current;
    HttpResult reply;
    RunWhilePumping(context_.ui, [&] {
      reply = Fetch(client, settings, current, sentReferer, std::min(limits.attemptTimeout, left));
    });
    if (reply.Completed() && reply.status >= 200 && reply.status < 300) {
      failure.clear();
      end.body = std::move(reply.body);
      std::optional<std::string> next = NextOfPage(settings, current, end.body, enhanced);
      if (!next) return end;
      current = std::move(*next);
      ++hops;
      continue;
    }
    if (reply.Completed() && (reply.status == 301 || reply.status == 302) && reply.location) {
      failure.clear();
      current = *reply.location;
      ++hops;
      continue;
    }
    failure = NextFailure(failure, reply, left < limits.attemptTimeout);
    const std::optional<std::chrono::milliseconds> pause = retries.Failed();
    retriesLeft = pause.has_value();
    if (pause) PauseWhilePumping(context_.ui, *pause);
  }
}

// A coupon landing page: its data tells the item, and a coupon when the shop is named.
void TAlimama::ReadCouponLanding(const std::string& address, TAuction& result) {
  const BuildSettings& settings = context_.settings;
  const std::string c = address + "&";
  const std::string e = RegexMatch(c, "e=(.+?)&", 1);
  const std::string dataAddress =
      !e.empty() ? "https://" + settings.couponLandingHost + "/cp/coupon?e=" + e
                 : "https://" + settings.couponLandingHost +
                       "/cp/coupon?activityId=" + RegexMatch(c, "activityId=(.{32})", 1) +
                       "&itemId=" + RegexMatch(c, "itemId=(\\d+)", 1);
  std::optional<Json> data = ReadReplyJson(PlatformRequestBytes(*this, dataAddress, "", ""));
  if (!data || !data->is_object()) return;
  auto success = data->find("success");
  if (success == data->end() || !success->is_boolean() || !success->get<bool>()) return;
  auto landing = data->find("result");
  if (landing == data->end() || !landing->is_object() || !landing->contains("item")) return;
  std::optional<int64_t> itemId = JsonInt64(landing->at("item"), "itemId");
  if (!itemId || *itemId <= 0) return;  // as for the item links
  result.id = *itemId;

  TAuction details;
  GetItemInfo(details, *itemId);
  if (details.id != *itemId) return;
  result = details;
  auto shopName = landing->find("shopName");
  std::string activityId = RegexMatch(c, "activityId=(.{32})", 1);
  if (shopName != landing->end() && !shopName->is_null() && !activityId.empty()) {
    result.coupons = {LandingCoupon(activityId, *landing)};
  }
}

void TAlimama::SetItem(TAuction& result, int64_t itemId) {
  TAuction details;
  GetItemInfo(details, itemId);
  if (details.id == itemId) {
    result = details;
  } else {
    result.id = itemId;
    result.title.clear();
  }
}

void TAlimama::GetItemInfo(TAuction& result, int64_t itemId) {
  result.id = -1;
  std::optional<Json> reply = CallService(context_, service_command::kItem, ItemRequest(itemId));
  if (!reply) return;
  auto items = reply->find("items");
  if (items == reply->end() || !items->is_array() || items->empty()) return;
  const Json& item = items->front();
  std::optional<int64_t> id = JsonInt64(item, "num_iid");
  if (!id) return;
  result.id = *id;
  result.title = HtmlToText(JsonText(item, "title"));
  result.url = JsonText(item, "item_url");
  result.pictUrl = JsonText(item, "pict_url");
  result.price = item.contains("zk_final_price")
                     ? JsonCurrency(item.at("zk_final_price")).value_or(Currency{})
                     : Currency{};
}

}  // namespace ravonde
