// Subcommands of the platform client. Hosts and the CA bundle come from the settings file that
// RAVONDE_SETTINGS names (the simulator writes one). The session cookie is a secret: it is read
// only from a file that nobody but its owner can read, never from the command line, where other
// users would see it in the process list.
#include <climits>
#include <cstdio>
#include <optional>

#include "alimama/alimama.h"
#include "alimama/cookie_capture.h"
#include "alimama/platform_request.h"
#include "base/codepage.h"
#include "base/date_time.h"
#include "cli.h"
#include "service/service_channel.h"
#include "service/service_session.h"
#include "timeout_option.h"

namespace ravonde::cli {
namespace {

// The reply comes back as a string, and an empty one stands for a failure whose reason the client
// keeps in LastFailure. The options are taken out of args first, so that exactly one word, the
// URL, must be left.
int RequestCommand(const Context& context, const std::vector<std::string>& arguments) {
  std::vector<std::string> args = arguments;
  std::string form = Utf8ToAnsiText(TakeOption(args, "--form", ""));
  std::string cookie = TakeCookie(args);
  TAlimama client(context);
  // The limits belong to the client, so it has to exist before the time-out is read and must have
  // it before the request starts.
  TakeTimeout(args, client.RequestLimits);
  if (args.size() != 1) throw UsageError("needs one URL");

  client.User.Cookie = cookie;
  bool ended = false;
  // The client reports a lost session through this callback while the request runs, so it is set
  // beforehand and the flag is read afterwards.
  client.OnLogouted = [&ended](TAlimama&) { ended = true; };
  std::string reply =
      PlatformRequest(client, Utf8ToAnsiText(args[0]), cookie, form, PlatformCookie::kAccount);
  // Tested before the reply, because after a redirect to the login page neither a text nor an
  // empty reply says what went wrong.
  if (ended) throw Failure("the platform session has ended (redirected to the login page)");
  if (reply.empty()) {
    const std::string failure = client.LastFailure();
    throw Failure(failure.empty() ? "the reply was empty" : failure);
  }
  // An empty reply has already thrown, so there is a last character to look at. The added line end
  // keeps a shell prompt off the reply's last line.
  if (reply.back() != '\n') reply += '\n';
  WriteAnsi(reply);
  return 0;
}

// The authorisation's marketplace cookies come from a file in place of a window.
class FileCookieCapture : public CookieCapture {
 public:
  // An empty string, when no file is named, is handed on as it is and means that there are no
  // marketplace cookies.
  explicit FileCookieCapture(std::string taobaoCookie) : taobaoCookie_(std::move(taobaoCookie)) {}
  // Nothing to capture here: the commands put the account's own cookie into the client directly
  // from --cookie-file.
  std::string CapturePublisherCookies(const BuildSettings&, int) override { return {}; }
  std::string CaptureTaobaoCookies(const BuildSettings&) override { return taobaoCookie_; }

 private:
  std::string taobaoCookie_;
};

// Reads the number with stoll and accepts it only when the whole text was used and the value lies
// within both bounds. For "12x" stoll gives 12 but uses 2 of 3 characters, so it is refused.
// Callers rely on the bounds when they cast the result to a narrower type.
int64_t ToNumber(const std::string& text, const std::string& what, int64_t low, int64_t high) {
  try {
    size_t used = 0;
    long long value = std::stoll(text, &used);
    // A value that fails this test falls out of the try block to the same message as text that
    // stoll rejects with an exception, such as letters or a number too large for long long.
    if (used == text.size() && value >= low && value <= high) return value;
  } catch (const std::exception&) {
  }
  throw UsageError(what + " takes a whole number from " + std::to_string(low) + " to " +
                   std::to_string(high) + ": " + text);
}

DateTime ToDate(const std::string& text, const std::string& what) {
  // The length is checked first, so that a date followed by a time is refused even if the parser
  // would take it: yyyy-mm-dd is exactly 10 characters.
  std::optional<DateTime> date = text.size() == 10 ? ParseDateTime(text) : std::nullopt;
  if (!date) throw UsageError(what + " takes a date yyyy-mm-dd: " + text);
  return *date;
}

// The platform client of one subcommand, its session ended flag, and the account of the cookie
// file when one is given.
struct PlatformSession {
  TAlimama client;
  // Set by the client's callback in the middle of a request and not reset, so one test after a
  // call also covers every request that the call made.
  bool ended = false;

  PlatformSession(const Context& context, std::string cookie) : client(context) {
    client.User.Cookie = std::move(cookie);
    // The callback holds the address of this object, so a PlatformSession must stay where it was
    // built: a copy or a move would leave the callback setting the flag of the old one.
    client.OnLogouted = [this](TAlimama&) { ended = true; };
  }
  void ThrowIfEnded() const {
    if (ended) throw Failure("the platform session has ended (redirected to the login page)");
  }
  // Checks the cookie as the sign-in does; the account's member id goes with service commands.
  void SignIn() {
    if (client.User.Cookie.empty()) throw UsageError("needs --cookie-file");
    bool known = client.User.ReloadContext();
    // Comes before the test of known, so that an expired session is reported as ended and not as a
    // cookie without an account.
    ThrowIfEnded();
    if (!known) throw Failure("the session cookie belongs to no signed-in account");
    client.User.SignedIn = true;
    // Service commands read the member id from the context, not from the user, so it has to be
    // copied there before the first of them is sent.
    client.context().service.MemberId = client.User.MemberId;
  }
};

// The account of the cookie file, else the member id of --uid, goes with service commands.
void UseMemberId(PlatformSession& session, const std::string& uid) {
  // The cookie wins: when both are given, --uid is neither used nor checked. With neither, the
  // member id is left as it was.
  if (!session.client.User.Cookie.empty()) {
    session.SignIn();
  } else if (!uid.empty()) {
    session.client.User.MemberId = static_cast<int32_t>(ToNumber(uid, "--uid", 0, INT32_MAX));
    session.client.context().service.MemberId = session.client.User.MemberId;
  }
}

// Works in three steps: settle the member id, settle the site and ad zone, then ask for the link.
// The last step may need an authorisation, which is why the context is given a capture that
// answers from a file.
int PromoteCommand(const Context& context, const std::vector<std::string>& arguments) {
  std::vector<std::string> args = arguments;
  const std::string cookie = TakeCookie(args);
  FileCookieCapture capture(TakeCookie(args, "--taobao-cookie-file"));
  // The new context refers to the capture and the session works with that context, so the three
  // are declared in this order and destroyed in the reverse one.
  const Context withCapture = WithCookies(context, capture);
  PlatformSession session(withCapture, cookie);
  std::string uid = TakeOption(args, "--uid", "");
  std::string site = TakeOption(args, "--site", "");
  std::string zone = TakeOption(args, "--zone", "");
  if (args.size() != 1) throw UsageError("needs one item id");
  int64_t item = ToNumber(args[0], "ITEM", 1, INT64_MAX);
  // Both or neither. This is tested before UseMemberId, which may send a request, so that a
  // half-given pair costs no sign-in.
  if (site.empty() != zone.empty()) throw UsageError("--site and --zone go together");
  UseMemberId(session, uid);

  int32_t siteId = 0, zoneId = 0;
  if (!site.empty()) {
    siteId = static_cast<int32_t>(ToNumber(site, "--site", 1, INT32_MAX));
    zoneId = static_cast<int32_t>(ToNumber(zone, "--zone", 1, INT32_MAX));
  } else {
    if (session.client.User.Cookie.empty())
      throw UsageError("needs --site and --zone, or --cookie-file");
    // The account's first site and its first ad zone.
    TAdZone first;
    session.client.AdZones.GetZone(0, first);
    session.ThrowIfEnded();
    // The lookup is judged by what it filled in: without an ad zone there is no locs[0] to read
    // below.
    if (first.locs.empty()) throw Failure("the account has no ad zone");
    siteId = first.id;
    zoneId = first.locs[0].id;
  }

  TLink link;
  session.client.GetPromotionLink(siteId, zoneId, link, item);
  // An empty url is the sign of failure. The conversion token then tells the causes apart: without
  // one the authorisation failed, with one the service gave no link.
  if (link.url.empty()) {
    throw Failure(context.service.TbToken.empty() ? "no conversion token (authorisation failed)"
                                                  : "no promotion link");
  }
  WriteAnsi("url: " + link.url + "\nrate: " + link.rate.ToText() +
            "%\nsite: " + std::to_string(siteId) + "\nzone: " + std::to_string(zoneId) + "\n");
  return 0;
}

// Unlike zones and account, this runs without a cookie; --uid can supply the member id instead. An
// ICON that is not given goes out as an empty string.
int TaoTokenCommand(const Context& context, const std::vector<std::string>& arguments) {
  std::vector<std::string> args = arguments;
  PlatformSession session(context, TakeCookie(args));
  std::string uid = TakeOption(args, "--uid", "");
  if (args.size() != 2 && args.size() != 3) throw UsageError("needs URL TITLE [ICON]");
  UseMemberId(session, uid);
  std::string token = session.client.GetTaoToken(Utf8ToAnsiText(args[0]), Utf8ToAnsiText(args[1]),
                                                 args.size() == 3 ? Utf8ToAnsiText(args[2]) : "");
  if (token.empty()) throw Failure("no token");
  WriteAnsi(token + "\n");
  return 0;
}

int ZonesCommand(const Context& context, const std::vector<std::string>& arguments) {
  std::vector<std::string> args = arguments;
  PlatformSession session(context, TakeCookie(args));
  if (!args.empty()) throw UsageError("takes no arguments");
  // The platform shows sites only to a signed-in account, so the cookie is checked first and a bad
  // one is named as such, not as unreadable sites.
  session.SignIn();
  bool loaded = session.client.AdZones.Load();
  session.ThrowIfEnded();
  if (!loaded) throw Failure("the sites could not be read");
  std::string text;
  for (const TAdZone& site : session.client.AdZones.Zones) {
    // A site with id 7 and an ad zone 12 gives a line "7", tab, name, then a line of two blanks,
    // "12", tab, name. The indent alone tells the two kinds apart.
    text += std::to_string(site.id) + "\t" + site.name + "\n";
    for (const TAdLoc& loc : site.locs) {
      text += "  " + std::to_string(loc.id) + "\t" + loc.name + "\n";
    }
  }
  WriteAnsi(text);
  return 0;
}

int AccountCommand(const Context& context, const std::vector<std::string>& arguments) {
  std::vector<std::string> args = arguments;
  PlatformSession session(context, TakeCookie(args));
  if (!args.empty()) throw UsageError("takes no arguments");
  session.SignIn();
  TAlimamaUser& user = session.client.User;
  // SignIn has loaded only who the account is; the earnings need this second request, which can
  // find the session ended as well.
  bool read = user.ReloadAccount();
  session.ThrowIfEnded();
  if (!read) throw Failure("the account figures could not be read");
  WriteAnsi("member: " + std::to_string(user.MemberId) + "\nnick: " + user.MmNick +
            "\ncurMonthTotal: " + user.CurMonthTotal.ToText() +
            "\nyesterdayTotal: " + user.YesterdayTotal.ToText() + "\n");
  return 0;
}

// Zero stands for a date that is not set. The dash keeps its column filled, so the tab-separated
// fields after it stay in place.
std::string DateText(DateTime value) {
  return value == 0 ? "-" : FormatDateTime(value);
}

int PaymentsCommand(const Context& context, const std::vector<std::string>& arguments) {
  std::vector<std::string> args = arguments;
  PlatformSession session(context, TakeCookie(args));
  std::string from = TakeOption(args, "--from", "");
  std::string to = TakeOption(args, "--to", "");
  // The bounds are checked on the 64-bit value before the cast, so a number too large for int is
  // refused and not cut down.
  int type = static_cast<int>(ToNumber(TakeOption(args, "--type", "1"), "--type", 0, 255));
  int status = static_cast<int>(ToNumber(TakeOption(args, "--status", "0"), "--status", 0, 255));
  int page = static_cast<int>(ToNumber(TakeOption(args, "--page", "1"), "--page", 1, INT32_MAX));
  if (!args.empty() || from.empty()) throw UsageError("needs --from yyyy-mm-dd");
  DateTime start = ToDate(from, "--from");
  DateTime end = to.empty() ? 0 : ToDate(to, "--to");
  // Zero means that no --to was given and is exempt from the comparison. Equal dates pass, which
  // asks for a single day.
  if (end != 0 && start > end) throw UsageError("--from is after --to");
  session.SignIn();

  TPayments list;
  session.client.User.GetPayments(type, status, start, end, page, list);
  session.ThrowIfEnded();
  std::string text;
  for (const TPayment& p : list) {
    // The title goes last because it is free text: a tab inside it cannot shift the columns before
    // it.
    text += DateText(p.createTime) + "\t" + DateText(p.earningTime) + "\t" +
            std::to_string(p.taobaoTradeParentId) + "\t" + std::to_string(p.payStatus) + "\t" +
            std::to_string(p.auctionNum) + "\t" + p.totalAlipayFee.ToText() + "\t" +
            p.realPayFee.ToText() + "\t" + p.fee.ToText() + "\t" + p.auctionTitle + "\n";
  }
  WriteAnsi(text);
  return 0;
}

}  // namespace

// The order here has no effect on the help, since main sorts the commands by name. The usage
// string is also printed after each UsageError, so it has to match what the command parses.
void AddPlatformCommands(std::vector<Command>& commands) {
  commands.push_back(
      {"request", "URL [--form FORM] [--cookie-file FILE] [--timeout MS]",
       "one platform request as the program makes it (GET, or POST of the encoded FORM): stamp "
       "and token added, redirects followed; prints the reply, or names what failed (DNS, "
       "connect, TLS, time-out, HTTP status) and exits with 1",
       RequestCommand});
  commands.push_back(
      {"promote",
       "ITEM [--site S --zone Z] [--cookie-file FILE] [--uid ID] "
       "[--taobao-cookie-file FILE]",
       "the promotion link of an item from the service (conv) for a site and ad zone, or the "
       "first ad zone of the account of --cookie-file; the conversion token comes from an "
       "authorisation with the marketplace cookies of --taobao-cookie-file",
       PromoteCommand});
  commands.push_back({"taotoken", "URL TITLE [ICON] [--cookie-file FILE | --uid ID]",
                      "the Taobao token of a link from the service (taoToken)", TaoTokenCommand});
  commands.push_back({"zones", "--cookie-file FILE",
                      "the account's promotion sites (id, name) with their ad zones indented; "
                      "creates a site or ad zone where the account has none",
                      ZonesCommand});
  commands.push_back({"account", "--cookie-file FILE",
                      "the account of the session cookie (member id, nick) and its earnings "
                      "figures",
                      AccountCommand});
  commands.push_back(
      {"payments",
       "--from yyyy-mm-dd [--to yyyy-mm-dd] [--type N] [--status N] [--page N] --cookie-file FILE",
       "one page (100 lines) of the orders report, a line each: created, settled, order, "
       "status, count, paid, real paid, commission, title (type 1, all statuses, page 1 unless "
       "given)",
       PaymentsCommand});
}

}  // namespace ravonde::cli
