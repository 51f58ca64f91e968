// Subcommands of link discovery and resolution, coupon details and product search. Platform
// hosts and the CA bundle, and the service's host and key, come from the settings file that
// RAVONDE_SETTINGS names (the simulator writes the platform's part). None of these requests needs
// the account's session. Results are printed as JSON, texts in UTF-8.
#include <charconv>
#include <cstdio>

#include "alimama/alimama.h"
#include "base/codepage.h"
#include "base/date_time.h"
#include "base/json.h"
#include "cli.h"
#include "timeout_option.h"

namespace ravonde::cli {
namespace {

Json Text(const std::string& ansi) {
  return AnsiToUtf8Text(ansi);
}

Json Amount(Currency amount) {
  return amount.ToDouble();
}

// "yyyy-mm-dd hh:nn:ss", or null for a date that is not set.
Json Date(DateTime value) {
  return value == 0 ? Json() : Json(FormatDateTime(value));
}

Json CouponJson(const TCoupon& c) {
  return {{"id", Text(c.id)},     {"seller", c.seller},   {"title", Text(c.title)},
          {"surplus", c.surplus}, {"memo", Text(c.memo)}, {"start", Date(c.start)},
          {"end", Date(c.end)},   {"url", Text(c.url)}};
}

Json AuctionJson(const TAuction& a) {
  Json coupons = Json::array();
  for (const TCoupon& c : a.coupons) coupons.push_back(CouponJson(c));
  return {{"id", a.id},
          {"url", Text(a.url)},
          {"landingUrl", Text(a.landingUrl)},
          {"pubRate", Amount(a.pubRate)},
          {"qqRate", Amount(a.qqRate)},
          {"pictUrl", Text(a.pictUrl)},
          {"title", Text(a.title)},
          {"couponRemain", a.couponRemain},
          {"sellerId", a.sellerId},
          {"price", Amount(a.price)},
          {"comRate", Amount(a.comRate)},
          {"coupons", std::move(coupons)},
          {"shopType", a.shopType},
          {"endRate", Amount(a.endRate)}};
}

void Print(const Json& value) {
  std::string text = value.dump(2, ' ', false, Json::error_handler_t::replace) + "\n";
  std::fwrite(text.data(), 1, text.size(), stdout);
}

int64_t Number(const std::string& text, const std::string& what, int64_t least, int64_t most) {
  int64_t value = 0;
  auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (text.empty() || error != std::errc() || end != text.data() + text.size() || value < least ||
      value > most) {
    throw UsageError(what + " must be a whole number from " + std::to_string(least) + " to " +
                     std::to_string(most) + ": " + text);
  }
  return value;
}

bool IsAsciiBlank(char c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f';
}

// Prints the links of one piece of UTF-8 text that ends where no link can go on.
void PrintLinks(std::string_view utf8) {
  std::string out;
  for (const std::string& link : TAlimama::FindLinks(Utf8ToAnsiText(utf8))) {
    out += link;
    out += '\n';
  }
  WriteAnsi(out);
}

int FindLinksCommand(const Context&, const std::vector<std::string>& args) {
  if (!args.empty()) throw UsageError("takes no arguments");
  // The input is searched a block at a time, cut after its last ASCII blank: no link holds one,
  // and in the ANSI text a blank is a character of its own, so no link is split or found twice.
  std::string pending;
  ReadInputBlocks([&](std::string_view block) {
    // What was kept from the last block holds no blank.
    const size_t kept = pending.size();
    pending.append(block);
    size_t cut = pending.size();
    while (cut > kept && !IsAsciiBlank(pending[cut - 1])) --cut;
    if (cut == kept) return;
    PrintLinks(std::string_view(pending).substr(0, cut));
    pending.erase(0, cut);
  });
  PrintLinks(pending);
  return 0;
}

int ResolveCommand(const Context& context, const std::vector<std::string>& arguments) {
  std::vector<std::string> args = arguments;
  TAlimama client(context);
  TakeTimeout(args, client.RequestLimits);
  if (args.size() != 1) throw UsageError("needs one link");
  TAuction result;
  client.ResolveLink(Utf8ToAnsiText(args[0]), result);
  // Id 0 is also the answer for a walk that failed: the client tells the two apart.
  if (result.id == 0) {
    const std::string failure = client.LastFailure();
    if (!failure.empty()) throw Failure(failure);
  }
  Print(AuctionJson(result));
  return 0;
}

int CouponCommand(const Context& context, const std::vector<std::string>& arguments) {
  std::vector<std::string> args = arguments;
  bool bridge = TakeFlag(args, "--bridge");
  if (args.size() != 3 || (args[0] != "shop" && args[0] != "info")) {
    throw UsageError("needs shop ACTIVITY SELLER or info ACTIVITY ITEM");
  }
  TAlimama client(context);
  std::string activityId = Utf8ToAnsiText(args[1]);
  if (args[0] == "shop") {
    if (bridge) throw UsageError("--bridge goes with info");
    TCoupon coupon;
    client.GetShopCoupon(activityId, coupon, Number(args[2], "SELLER", 0, INT64_MAX));
    Print(CouponJson(coupon));
    return 0;
  }
  TAuction result;
  int64_t item = Number(args[2], "ITEM", 0, INT64_MAX);
  if (!client.GetCouponInfo(activityId, result, item, bridge)) {
    throw Failure("no coupon landing data for this activity and item");
  }
  Print(AuctionJson(result));
  return 0;
}

int SearchCommand(const Context& context, const std::vector<std::string>& arguments) {
  std::vector<std::string> args = arguments;
  int page = static_cast<int>(Number(TakeOption(args, "--page", "1"), "--page", 1, INT32_MAX));
  int minRate = static_cast<int>(Number(TakeOption(args, "--min-rate", "0"), "--min-rate", 0, 255));
  bool couponOnly = TakeFlag(args, "--coupon-only");
  if (args.size() != 1) throw UsageError("needs one keyword");
  TAlimama client(context);
  TAuctions list;
  client.SearchItems(Utf8ToAnsiText(args[0]), page, minRate, couponOnly, list);
  Json items = Json::array();
  for (const TAuction& a : list) items.push_back(AuctionJson(a));
  Print(items);
  return 0;
}

}  // namespace

void AddLinkCommands(std::vector<Command>& commands) {
  commands.push_back({"find-links", "",
                      "Prints every web address of the text on standard input, one a line, in "
                      "order and with duplicates.",
                      FindLinksCommand});
  commands.push_back({"resolve", "LINK [--timeout MS]",
                      "Follows the link to its end and prints what it leads to (an item, a shop "
                      "coupon page with id -1, or id 0) as JSON; when the link cannot be "
                      "fetched, names what failed (DNS, connect, TLS, time-out, HTTP status) "
                      "and exits with 1.",
                      ResolveCommand});
  commands.push_back({"coupon", "shop ACTIVITY SELLER | info ACTIVITY ITEM [--bridge]",
                      "Reads a shop coupon page into a coupon, or the coupon landing data of an "
                      "activity and an item with its two-in-one link; prints JSON.",
                      CouponCommand});
  commands.push_back({"search", "KEYWORD [--page N] [--min-rate R] [--coupon-only]",
                      "Searches products through the service (40 a page) and prints them as "
                      "JSON.",
                      SearchCommand});
}

}  // namespace ravonde::cli
