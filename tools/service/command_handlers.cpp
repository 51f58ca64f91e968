/*
 * Answers the service's commands: Handle picks a handler by name, the handler reads its request
 * through Members, and the result is a JSON reply. A request that cannot be served is abandoned by
 * throwing Refused, which Handle catches and turns into a reply with result false. Viper and Auth
 * issue the conversion tokens that Conv later checks, so one of them must come before a successful
 * Conv. Accounts, tokens, short links and reports live in the shared ServiceState, while products
 * come from the read-only Catalogue. Codes and links are derived by hashing their inputs, so equal
 * inputs give equal results.
 */
#include "command_handlers.h"

#include <climits>
#include <cstdio>
#include <stdexcept>
#include <utility>

#include "base/build_settings.h"
#include "wire.h"

namespace ravonde::service {
namespace {

// A refusal raised while a request is read; becomes the reply.
struct Refused {
  std::string message;
  std::optional<int64_t> code;
};

// Leaves a handler from any depth. As it does not return, code after a failed check can rely on
// what was checked without an else branch.
[[noreturn]] void Refuse(std::string message, std::optional<int64_t> code = std::nullopt) {
  throw Refused{std::move(message), code};
}

// The members of one request, each required with its type.
class Members {
 public:
  // Keeps a reference, not a copy: the request must outlive this object and everything Get
  // returns.
  explicit Members(const Json& object) : object_(object) {}

  const Json& Get(const char* name) const {
    auto member = object_.find(name);
    if (member == object_.end()) Refuse(std::string("缺少成员“") + name + "”");
    return *member;
  }
  [[noreturn]] static void WrongType(const char* name) {
    Refuse(std::string("成员“") + name + "”的类型不对");
  }
  bool Has(const char* name) const { return object_.contains(name); }

  std::string Text(const char* name) const {
    const Json& value = Get(name);
    if (!value.is_string()) WrongType(name);
    return value.get<std::string>();
  }
  // A JSON integer, or a text of decimal digits (ids are sent either way).
  int64_t Integer(const char* name) const { return IntegerValue(Get(name), name); }
  static int64_t IntegerValue(const Json& value, const char* name) {
    if (value.is_number_unsigned()) {
      // A larger unsigned value does not fit int64_t and would come out negative from the cast
      // below.
      if (value.get<uint64_t>() > static_cast<uint64_t>(INT64_MAX)) WrongType(name);
      return static_cast<int64_t>(value.get<uint64_t>());
    }
    if (value.is_number_integer()) return value.get<int64_t>();
    if (!value.is_string()) WrongType(name);
    const std::string& text = value.get_ref<const std::string&>();
    // Eighteen digits are at most 999999999999999999, which is below INT64_MAX, so the loop cannot
    // overflow. A sign is refused in a text, although a JSON integer may be negative.
    if (text.empty() || text.size() > 18) WrongType(name);
    int64_t result = 0;
    for (char c : text) {
      if (c < '0' || c > '9') WrongType(name);
      result = result * 10 + (c - '0');
    }
    return result;
  }
  double Number(const char* name) const {
    const Json& value = Get(name);
    if (!value.is_number()) WrongType(name);
    return value.get<double>();
  }
  bool Bool(const char* name) const {
    const Json& value = Get(name);
    if (!value.is_boolean()) WrongType(name);
    return value.get<bool>();
  }

 private:
  const Json& object_;
};

// Depends on nothing but the bytes of the text. Changing a constant changes every referral code,
// link and token text derived from it.
uint64_t Fnv1a(std::string_view text) {
  uint64_t hash = 1469598103934665603ull;
  for (unsigned char c : text) {
    hash ^= c;
    hash *= 1099511628211ull;
  }
  return hash;
}

// Makes a text of exactly length characters, not a reversible encoding of value. Each step takes
// the remainder by 62 as an index, so 63 gives B first, then mixes in a hash of the text so far.
// Without that hash a small value would run down to zero and the rest would all be A. The sum may
// wrap, which is well defined for unsigned numbers.
std::string Base62(uint64_t value, size_t length) {
  static constexpr char kAlphabet[] =
      "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
  std::string text;
  for (size_t i = 0; i < length; ++i) {
    text.push_back(kAlphabet[value % 62]);
    value = value / 62 + Fnv1a(text);
  }
  return text;
}

bool IsWebAddress(const std::string& url) {
  return (url.starts_with("http://") && url.size() > 7) ||
         (url.starts_with("https://") && url.size() > 8);
}

// The words of a search: separated by blanks, the ideographic space included.
std::vector<std::string> SearchWords(const std::string& query) {
  std::vector<std::string> words;
  std::string word;
  auto flush = [&] {
    // Skipping empty words makes runs of blanks count as one separator. The clear below is needed
    // because a moved-from string has no specified content.
    if (!word.empty()) words.push_back(std::move(word));
    word.clear();
  };
  for (size_t i = 0; i < query.size(); ++i) {
    // The ideographic space takes three bytes in UTF-8. Near the end compare looks at the bytes
    // that are left, which then do not match. After a match, i += 2 and the loop's own step
    // together pass all three bytes.
    if (query.compare(i, 3, "\xE3\x80\x80") == 0) {
      flush();
      i += 2;
    } else if (query[i] == ' ' || query[i] == '\t' || query[i] == '\r' || query[i] == '\n') {
      flush();
    } else {
      word.push_back(query[i]);
    }
  }
  // The last word has no blank after it to end it.
  flush();
  return words;
}

Json Success() {
  return Json{{"result", true}};
}

}  // namespace

// Two fixed letters and six derived ones. An account keeps the code it was stored with, so
// changing this affects new accounts only.
std::string ReferralCode(int32_t member) {
  return "RV" + Base62(Fnv1a("referral:" + std::to_string(member)), 6);
}

// The state and the catalogue are held by reference and must outlive the handlers; the settings
// are owned.
CommandHandlers::CommandHandlers(ServiceState& state, const Catalogue& catalogue,
                                 ServiceConfig config)
    : state_(state), catalogue_(catalogue), config_(std::move(config)) {}

Json CommandHandlers::Handle(const std::string& command, const Json& request,
                             const CommandContext& context) {
  try {
    if (command == "viper") return Viper(request, context);
    if (command == "auth") return Auth(request, context);
    if (command == "conv") return Conv(request, context);
    if (command == "item") return Item(request);
    if (command == "auction") return Auction(request);
    if (command == "taoToken") return TaoToken(request);
    if (command == "shortLink") return ShortLink(request, context);
    if (command == "income") return Income(request, context);
    if (command == "reportError") return ReportError(request, context);
    return RefusalReply("未知命令：" + command);
  } catch (const Refused& refused) {
    // Refused is not a std::exception, so it needs its own catch. The code is sent only where the
    // refusal gave one, as Conv does.
    Json reply = {{"result", false}};
    if (refused.code) reply["code"] = *refused.code;
    reply["message"] = refused.message;
    return reply;
  } catch (const std::exception& e) {
    // The client learns only that it failed; the operator needs the cause (a full disk).
    std::fprintf(stderr, "ravonde-service: %s failed: %s\n", command.c_str(), e.what());
    std::fflush(stderr);
    return RefusalReply("服务内部错误");
  }
}

// Signs an account in and creates it on its first visit. The reply is built from the stored values
// before they are updated, and the account is saved once on either way out.
Json CommandHandlers::Viper(const Json& request, const CommandContext& context) {
  Members m(request);
  int64_t id = m.Integer("id");
  std::string nick = m.Text("nick");
  // The id arrives as 64 bits and is cast to int32_t below, so only 1 to 2147483647 may pass.
  if (id <= 0 || id > INT32_MAX) Refuse("账户ID无效");

  std::optional<Account> stored = state_.FindAccount(static_cast<int32_t>(id));
  Account account;
  if (stored) {
    account = *stored;
  } else {
    account.id = static_cast<int32_t>(id);
    account.code = ReferralCode(account.id);
  }
  account.nick = nick;

  Json reply = Json::object();
  // Added before the refusal check, so a refused account is shown its notice too.
  if (account.notice) {
    reply["url"] = "http://" + config_.publicHost + "/" + config_.version +
                   "/notice?id=" + std::to_string(account.id);
    reply["width"] = account.notice->width;
    reply["height"] = account.notice->height;
    if (account.notice->breakOnDecline) reply["break"] = *account.notice->breakOnDecline;
  }
  if (account.refusal) {
    // Saves the new nick, but leaves the token and the last time and address as the last accepted
    // sign-in set them.
    state_.SaveAccount(account);
    reply["result"] = false;
    reply["message"] = account.refusal->empty() ? "该账户已被停用" : *account.refusal;
    return reply;
  }
  reply["result"] = true;
  // These report the previous sign-in, so they must be read before lastTime and lastIp are
  // overwritten below.
  reply["lasttime"] = account.lastTime;
  reply["lastip"] = account.lastIp;
  // Each accepted sign-in replaces the account's former token. The conversion token is separate
  // and expires tbTokenSeconds after now, 86400 seconds by default.
  account.token = RandomToken(16);
  reply["token"] = account.token;
  reply["tbtoken"] = state_.IssueTbToken(account.id, context.now + config_.tbTokenSeconds);
  reply["code"] = account.code;
  reply["disabledfunction"] = account.disabledFunctions;
  account.lastTime = context.now;
  account.lastIp = context.address;
  state_.SaveAccount(account);
  return reply;
}

Json CommandHandlers::Auth(const Json& request, const CommandContext& context) {
  std::string cookie = Members(request).Text("cookie");
  if (cookie.find('=') == std::string::npos) Refuse("Cookie无效");
  Json reply = Success();
  reply["token"] = state_.IssueTbToken(context.uid, context.now + config_.tbTokenSeconds);
  return reply;
}

Json CommandHandlers::Conv(const Json& request, const CommandContext& context) {
  Members m(request);
  std::string token = m.Text("token");
  int64_t item = m.Integer("item");
  int64_t zone = m.Integer("zone");
  int64_t site = m.Integer("site");
  // The token is checked before the product, so a client with an expired one learns that first.
  // Refuse does not return, so the cases do not fall through.
  switch (state_.CheckTbToken(token, context.now)) {
    case TokenState::kUnknown:
      Refuse("转换令牌无效，请重新授权", 15);
    case TokenState::kExpired:
      Refuse("转换令牌已过期，请重新授权", 27);
    case TokenState::kValid:
      break;
  }
  const CatalogueProduct* product = catalogue_.Find(item);
  if (product == nullptr) Refuse("商品不存在", 10);
  if (!product->promotable) Refuse("该商品暂不参加推广", 11);
  if (zone <= 0 || site <= 0) Refuse("推广位无效", 12);

  // For UID 5, site 7 and zone 9 this is mm_5_7_9. It also goes into the hash below, so the same
  // product gets a different link for each promotion slot.
  std::string pid =
      "mm_" + std::to_string(context.uid) + "_" + std::to_string(site) + "_" + std::to_string(zone);
  Json reply = Success();
  reply["url"] = "https://" + config_.clickHost +
                 "/t?e=" + Base62(Fnv1a(std::to_string(item) + "/" + pid), 24) + "&pid=" + pid;
  reply["rate"] = product->rate;
  return reply;
}

// Built from the id, not from the product's image name; whoever serves /images/ has to map the id
// back to the file.
std::string CommandHandlers::PictureUrl(const CatalogueProduct& product) const {
  return "http://" + config_.publicHost + "/images/" + std::to_string(product.id) + ".png";
}

std::string CommandHandlers::ItemUrl(const CatalogueProduct& product) const {
  // A userType of 1 selects the mall host; every other value gets the ordinary one.
  const std::string& host = product.userType == 1 ? config_.mallItemHost : config_.itemHost;
  return "https://" + host + "/item.htm?id=" + std::to_string(product.id);
}

Json CommandHandlers::Item(const Json& request) {
  // The reference points into the request, not into the temporary Members, so it stays valid after
  // this statement.
  const Json& ids = Members(request).Get("items");
  if (!ids.is_array() || ids.empty()) Members::WrongType("items");
  Json items = Json::array();
  for (const Json& id : ids) {
    int64_t value = Members::IntegerValue(id, "items");
    // An unknown id is left out without an error, so the reply may hold fewer items than were
    // asked for, or none. An id that is not a number refuses the whole request.
    if (const CatalogueProduct* p = catalogue_.Find(value)) {
      items.push_back({{"num_iid", p->id},
                       {"title", p->title},
                       {"item_url", ItemUrl(*p)},
                       {"nick", p->shop},
                       {"pict_url", PictureUrl(*p)},
                       {"zk_final_price", p->price}});
    }
  }
  Json reply = Success();
  reply["items"] = std::move(items);
  return reply;
}

Json CommandHandlers::Auction(const Json& request) {
  Members m(request);
  std::string query = m.Text("q");
  int64_t pageSize = m.Integer("pagesize");
  int64_t page = m.Integer("page");
  double minRate = m.Number("minrate");
  bool couponOnly = m.Bool("coupon");
  if (pageSize < 1 || pageSize > 100) Refuse("每页数量无效");
  if (page < 1) Refuse("页码无效");

  std::vector<const CatalogueProduct*> found =
      catalogue_.Search(SearchWords(query), minRate, couponOnly);
  // A page past the results is empty, however far past: its first index could overflow.
  const uint64_t pagesBefore = static_cast<uint64_t>(page - 1);
  // With 45 matches and 20 a page, page 3 has 2 pages before it and starts at index 40, leaving 5
  // items. The product is at most 100 times the number of matches. It may still lie past the end,
  // as for page 2 of 3 matches, and then the loop below adds nothing.
  const size_t first = pagesBefore < found.size()
                           ? static_cast<size_t>(pagesBefore) * static_cast<size_t>(pageSize)
                           : found.size();
  Json items = Json::array();
  for (size_t i = first; i < found.size() && items.size() < static_cast<size_t>(pageSize); ++i) {
    const CatalogueProduct& p = *found[i];
    Json item = {{"id", p.id},         {"url", ItemUrl(p)},     {"image", PictureUrl(p)},
                 {"title", p.title},   {"price", p.price},      {"pubrate", p.rate},
                 {"seller", p.seller}, {"userType", p.userType}};
    if (p.comRate) item["comrate"] = *p.comRate;
    if (p.qqRate) item["qqrate"] = *p.qqRate;
    Json coupons = Json::array();
    for (const CatalogueCoupon& c : p.coupons) {
      // The seller comes from the product, since a stored coupon names only its shop.
      coupons.push_back({{"coupons_id", c.id},
                         {"coupons_seller", p.seller},
                         {"coupons_title", c.title},
                         {"coupons_shop", c.shop},
                         {"coupons_surplus", c.surplus},
                         {"coupons_memo", c.memo},
                         {"coupons_start", c.start},
                         {"coupons_end", c.end}});
    }
    item["coupons"] = std::move(coupons);
    items.push_back(std::move(item));
  }
  Json reply = Success();
  // Counts all matches, not those on this page, so that a client can work out the number of pages.
  reply["total"] = found.size();
  reply["items"] = std::move(items);
  return reply;
}

Json CommandHandlers::TaoToken(const Json& request) {
  Members m(request);
  std::string url = m.Text("url");
  std::string title = m.Text("title");
  // Both values are dropped: the calls only refuse a request in which they are missing or of the
  // wrong type.
  m.Text("icon");
  m.Integer("uid");
  if (!IsWebAddress(url)) Refuse("链接不是http或https地址");
  Json reply = Success();
  // The line break between the two keeps "ab" with "c" apart from "a" with "bc".
  reply["taoToken"] = "￥" + Base62(Fnv1a(url + "\n" + title), 11) + "￥";
  return reply;
}

Json CommandHandlers::ShortLink(const Json& request, const CommandContext& context) {
  Members m(request);
  std::string domain = m.Text("domain");
  std::string url = m.Text("url");
  std::string title = m.Text("title");
  std::string taoToken = m.Text("taotoken");
  std::string image = m.Text("image");
  if (!IsWebAddress(url)) Refuse("链接不是http或https地址");
  const std::vector<std::string>& domains = config_.shortLinkDomains;
  // Without any configured domain the remainder below would divide by zero; the placeholder then
  // stays as it is and is refused as unknown. Choosing by hash gives one address the same domain
  // each time while the list is unchanged.
  if (domain == kRandomDomain && !domains.empty()) {
    domain = domains[Fnv1a(url) % domains.size()];
  }
  bool known = false;
  for (const std::string& d : domains) known = known || d == domain;
  if (!known) Refuse("不支持的短网址域名");
  std::string code = state_.ShortLinkCode(domain, url, title, taoToken, image, context.now);
  Json reply = Success();
  reply["shortLink"] = "http://" + domain + "/s/" + code;
  return reply;
}

Json CommandHandlers::Income(const Json& request, const CommandContext& context) {
  Members m(request);
  Json figures;
  // Two forms of report are accepted, told apart by todayPay: today with yesterday, or yesterday
  // with the month. The figures keep the member names of the request.
  if (m.Has("todayPay")) {
    figures = {{"todayPay", m.Number("todayPay")}, {"yestoday", m.Number("yestoday")}};
  } else {
    figures = {{"yestoday", m.Number("yestoday")}, {"month", m.Number("month")}};
  }
  state_.AddIncome(context.uid, context.address, context.now, figures);
  return Success();
}

Json CommandHandlers::ReportError(const Json& request, const CommandContext& context) {
  Members m(request);
  ServiceState::StoredCrashReport report;
  report.time = context.now;
  report.uid = context.uid;
  report.address = context.address;
  // The request's members are read before anything is stored, so a refused report leaves no trace.
  // The uid comes from the exchange, while user is what the body states.
  report.path = m.Text("path");
  report.user = m.Integer("user");
  report.object = m.Text("object");
  report.exception = m.Text("exception");
  state_.AddCrashReport(report);
  return Success();
}

}  // namespace ravonde::service
