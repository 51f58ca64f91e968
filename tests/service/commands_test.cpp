// Every command of the service round trip through the channel to the real ravonde-service, and
// the short-link helper's rules.
#include <httplib.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "base/codepage.h"
#include "channel_fixture.h"
#include "service/service_commands.h"
#include "service/short_link.h"
#include "support/scripted_server.h"
#include "support/temp_dir.h"

namespace ravonde::testing {
namespace {

using CommandsTest = ServiceFixture;
using ShortLinkRulesTest = ChannelFixture;

// The demo catalogue the service was built with.
const Json& DemoProducts() {
  // The catalogue is read once and kept until the program ends, so references to its products stay
  // valid. Text that is no JSON, or an object without "products", gives a null value with nothing
  // to loop over.
  static const Json products = [] {
    const std::string text = ReadFileBytes(NativeBuildFile("tools/service/demo/catalogue.json"));
    return ReadJson(text).value_or(Json::object()).value("products", Json());
  }();
  return products;
}

// Takes a plain function pointer, so a lambda passed here cannot capture anything. The result
// refers into the static catalogue. Without a match it throws, which fails the test instead of
// letting it run on a product that does not fit.
const Json& FirstProductWhere(bool (*pick)(const Json&)) {
  for (const Json& p : DemoProducts()) {
    if (pick(p)) return p;
  }
  throw std::runtime_error("no such product in the demo catalogue");
}

// Sets the member in the shared context before calling and leaves it set, so later calls of the
// same test go out as that member. A failed call is recorded and gives a default reply, since
// ASSERT_TRUE cannot return from a function that has a result.
ViperReply SignIn(const Context& context, int32_t member, const std::string& nick) {
  context.service.MemberId = member;
  std::optional<Json> reply =
      CallService(context, service_command::kViper, ViperRequest(member, nick));
  EXPECT_TRUE(reply);
  return reply ? ReadViperReply(*reply) : ViperReply{};
}

// Fetches a page over plain HTTP, past the enciphered channel, the way a browser would. The path
// must begin with a slash.
httplib::Result Get(const ServiceProcess& service, const std::string& path) {
  httplib::Client client("127.0.0.1", service.port());
  return client.Get(path.c_str());
}

TEST_F(CommandsTest, ViperStartsASessionAndRemembersTheLastSignIn) {
  ViperReply first = SignIn(context, 123, Ansi("小明"));
  EXPECT_TRUE(first.result);
  EXPECT_FALSE(first.url);
  // A member's first sign-in has nothing to look back on, so time and address are empty.
  EXPECT_EQ(first.lastTime, 0);
  EXPECT_EQ(first.lastIp, "");
  EXPECT_EQ(first.token.size(), 32u);
  EXPECT_FALSE(first.tbToken.empty());
  EXPECT_FALSE(first.code.empty());
  EXPECT_FALSE(first.SaleDisabled());

  ViperReply second = SignIn(context, 123, Ansi("小明"));
  EXPECT_TRUE(second.result);
  // The second reply tells of the first sign-in. The exact moment is not known here, so a lower
  // bound has to do.
  EXPECT_GT(second.lastTime, 1700000000);
  EXPECT_EQ(second.lastIp, "127.0.0.1");
  // The session token changes with each sign-in, while the code stays the same for the member.
  EXPECT_NE(second.token, first.token);
  EXPECT_EQ(second.code, first.code);
}

TEST_F(CommandsTest, ViperCarriesTheNickAsUtf8AndNoNickBreaksTheRequest) {
  struct Case {
    int32_t member;
    std::string nickUtf8;
    // The exact text sent, escapes included: quotes and backslashes get a backslash, "/" becomes
    // "\/", and a line break becomes the letters \r\n, so no nick can end the JSON string early.
    std::string expectedRequest;
  };
  const Case cases[] = {
      // Two Chinese characters: six UTF-8 bytes, not their four code-page bytes.
      {201, "张三", "{\"id\":201,\"nick\":\"\xE5\xBC\xA0\xE4\xB8\x89\"}"},
      {202, "tb_seller88", R"({"id":202,"nick":"tb_seller88"})"},
      {203, R"(say "hi" \o/)", R"({"id":203,"nick":"say \"hi\" \\o\/"})"},
      {204, "line\r\nbreak", R"({"id":204,"nick":"line\r\nbreak"})"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.nickUtf8);
    // The nick takes the full way round: UTF-8 to the code page here, then back to UTF-8 inside
    // the request.
    std::string request = ViperRequest(c.member, Utf8ToAnsiText(c.nickUtf8));
    EXPECT_EQ(request, c.expectedRequest);
    context.service.MemberId = c.member;
    std::optional<Json> reply = CallService(context, service_command::kViper, request);
    ASSERT_TRUE(reply);
    EXPECT_EQ((*reply)["result"], true);
  }
  std::vector<Json> accounts = service.OperatorRows({"accounts"});
  ASSERT_EQ(accounts.size(), std::size(cases));
  // Rows are compared by position, so the service has to list the accounts in the order of the
  // table, which is also ascending by id.
  for (size_t i = 0; i < accounts.size(); ++i) {
    EXPECT_EQ(accounts[i]["id"], cases[i].member);
    EXPECT_EQ(accounts[i]["nick"], cases[i].nickUtf8);
  }
}

TEST_F(CommandsTest, ViperRefusesAccountsAndSendsTheNoticePage) {
  // The accounts are set up before their first sign-in. 501 is refused outright, 502 gets a notice
  // and loses "sale", and 503 gets a notice but loses only "other", so selling stays open to it.
  service.Operator({"account", "501", "--refuse", "账户已冻结"});
  service.Operator({"account", "502", "--notice", "450x260", "--notice-break", "no",
                    "--notice-text", "<b>新规</b>", "--disable", "sale,other"});
  service.Operator({"account", "503", "--notice", "300x200", "--disable", "other"});

  ViperReply refused = SignIn(context, 501, "a");
  EXPECT_FALSE(refused.result);
  // Texts in the reply structures are in the code page, so the expected text is converted as well.
  EXPECT_EQ(refused.message, Ansi("账户已冻结"));
  EXPECT_TRUE(refused.token.empty());

  ViperReply notice = SignIn(context, 502, "b");
  EXPECT_TRUE(notice.result);
  ASSERT_TRUE(notice.url);
  EXPECT_EQ(notice.width, 450);
  EXPECT_EQ(notice.height, 260);
  EXPECT_EQ(notice.breakOnDecline, false);
  EXPECT_TRUE(notice.SaleDisabled());
  std::string prefix = "http://" + service.host();
  ASSERT_TRUE(notice.url->starts_with(prefix));
  // Cutting off the scheme and host leaves the path with its leading slash, as Get needs it.
  httplib::Result page = Get(service, notice.url->substr(prefix.size()));
  ASSERT_TRUE(page);
  EXPECT_EQ(page->status, 200);
  EXPECT_NE(page->body.find("href=\"kavelo://close/ok\""), std::string::npos);
  // The operator's notice text is shown literally: its tags must arrive escaped and not as markup.
  EXPECT_NE(page->body.find("&lt;b&gt;新规&lt;/b&gt;"), std::string::npos);

  ViperReply noBreak = SignIn(context, 503, "c");
  EXPECT_TRUE(noBreak.url);
  EXPECT_FALSE(noBreak.breakOnDecline);
  EXPECT_FALSE(noBreak.SaleDisabled());
}

TEST_F(CommandsTest, ConvAsksForANewTokenOnCodes15And27) {
  const Json& product = FirstProductWhere([](const Json& p) { return p["promotable"] == true; });
  const int64_t item = product["id"];
  // This number must turn up again in the pid of the promoted link.
  context.service.MemberId = 777;
  // One conversion with the given token. The last two request arguments, 33 and 44, appear in the
  // pid in reverse order: mm_777_44_33.
  auto conv = [&](const std::string& token) {
    std::optional<Json> reply =
        CallService(context, service_command::kConv, ConvRequest(token, item, 33, 44));
    EXPECT_TRUE(reply);
    return reply ? ReadConvReply(*reply) : ConvReply{};
  };
  // Asks for another token with a cookie text, as is needed after a refusal with code 15 or 27.
  auto newToken = [&] {
    std::optional<Json> reply =
        CallService(context, service_command::kAuth, AuthRequest("cna=x; _tb_token_=y"));
    EXPECT_TRUE(reply);
    return reply ? JsonText(*reply, "token") : std::string();
  };

  // A token the service does not know gives 15, and one that has run out gives 27. IsTokenRefused
  // must accept both, since the remedy is the same.
  ConvReply unknown = conv("a-token-the-service-never-issued");
  ASSERT_TRUE(unknown.code);
  EXPECT_EQ(*unknown.code, 15);
  EXPECT_TRUE(IsTokenRefused(*unknown.code));
  EXPECT_FALSE(unknown.message.empty());

  std::string token = newToken();
  ConvReply ok = conv(token);
  EXPECT_FALSE(ok.code);
  EXPECT_NE(ok.url.find("pid=mm_777_44_33"), std::string::npos) << ok.url;
  EXPECT_EQ(ok.rate, JsonCurrency(product["rate"]));

  service.Operator({"expire-token", token});
  ConvReply expired = conv(token);
  ASSERT_TRUE(expired.code);
  EXPECT_EQ(*expired.code, 27);
  EXPECT_TRUE(IsTokenRefused(*expired.code));
  // Expiring one token does not lock the member out: a new one works at once.
  EXPECT_FALSE(conv(newToken()).code);
}

TEST_F(CommandsTest, ConvRefusesProductsItDoesNotPromoteWithAnotherCode) {
  // The token from the sign-in serves for conversions just like one from the auth command;
  // otherwise the refusals below would count as token refusals.
  std::string token = SignIn(context, 778, "d").tbToken;
  const Json& refused = FirstProductWhere([](const Json& p) { return p["promotable"] == false; });
  // Both elements need the same type for the list to compile, hence the explicit int64_t. The code
  // must differ from the token codes, because a new token would not help with these products.
  for (int64_t item : {refused["id"].get<int64_t>(), int64_t{42}}) {
    std::optional<Json> reply =
        CallService(context, service_command::kConv, ConvRequest(token, item, 1, 2));
    ASSERT_TRUE(reply);
    ConvReply r = ReadConvReply(*reply);
    ASSERT_TRUE(r.code);
    EXPECT_FALSE(IsTokenRefused(*r.code));
    EXPECT_FALSE(r.message.empty());
    EXPECT_TRUE(r.url.empty());
  }
}

TEST_F(CommandsTest, ItemGivesTheProductsDetails) {
  const Json& product = DemoProducts().at(3);
  std::optional<Json> reply =
      CallService(context, service_command::kItem, ItemRequest(product["id"].get<int64_t>()));
  ASSERT_TRUE(reply);
  const Json& item = (*reply)["items"].at(0);
  EXPECT_EQ(item["num_iid"], product["id"]);
  // The id needs more than 32 bits, so a cut to a 32-bit integer anywhere on the way would show in
  // the comparison above.
  EXPECT_GT(item["num_iid"].get<int64_t>(), int64_t{1} << 32);
  EXPECT_EQ(item["title"], product["title"]);
  EXPECT_EQ(item["nick"], product["shop"]);
  EXPECT_EQ(item["zk_final_price"], product["price"]);
  EXPECT_NE(item["item_url"].get<std::string>().find(std::to_string(product["id"].get<int64_t>())),
            std::string::npos);
  EXPECT_EQ(item["pict_url"], "http://" + service.host() + "/images/" +
                                  std::to_string(product["id"].get<int64_t>()) + ".png");

  // An id without a product is no failure: the reply arrives, with an empty list.
  std::optional<Json> none = CallService(context, service_command::kItem, ItemRequest(1));
  ASSERT_TRUE(none);
  EXPECT_TRUE((*none)["items"].empty());
}

TEST_F(CommandsTest, AuctionSearchesTheCataloguePageByPageWithItsFilters) {
  auto search = [this](const std::string& q, int page, int minRate, bool coupon) {
    std::optional<Json> reply =
        CallService(context, service_command::kAuction,
                    AuctionRequest(Utf8ToAnsiText(q), page, minRate, coupon));
    EXPECT_TRUE(reply);
    return reply ? (*reply)["items"] : Json::array();
  };
  const size_t total = DemoProducts().size();
  // Page 3 must hold something, and the subtraction below is unsigned: with fewer than 80
  // products, total - 80 would wrap to a huge number and the minimum would be 40.
  ASSERT_GT(total, 80u);
  EXPECT_EQ(search("", 1, 0, false).size(), 40u);
  EXPECT_EQ(search("", 3, 0, false).size(), std::min<size_t>(40, total - 80));
  EXPECT_EQ(search("", 1, 0, false).at(0)["id"], DemoProducts().at(0)["id"]);
  // Pages count from 1 and hold 40 products, so page 2 starts at index 40.
  EXPECT_EQ(search("", 2, 0, false).at(0)["id"], DemoProducts().at(40)["id"]);

  // The expected number is counted straight from the catalogue, with the same two conditions as
  // the search: a rate of at least 20 and at least one coupon.
  size_t expected = 0;
  for (const Json& p : DemoProducts()) {
    if (p["rate"].get<double>() >= 20 && !p["coupons"].empty()) ++expected;
  }
  size_t found = 0;
  // Four pages have room for 160 matches. A catalogue with more matches than that needs a higher
  // limit here, or found stays below expected.
  for (int page = 1; page <= 4; ++page) {
    for (const Json& item : search("", page, 20, true)) {
      ++found;
      EXPECT_GE(item["pubrate"].get<double>(), 20);
      ASSERT_FALSE(item["coupons"].empty());
      const Json& coupon = item["coupons"][0];
      for (const char* member :
           {"coupons_id", "coupons_seller", "coupons_title", "coupons_shop", "coupons_surplus",
            "coupons_memo", "coupons_start", "coupons_end"}) {
        EXPECT_TRUE(coupon.contains(member)) << member;
      }
    }
  }
  EXPECT_EQ(found, expected);

  Json dresses = search("连衣裙 女装", 1, 0, false);
  EXPECT_FALSE(dresses.empty());
  for (const Json& item : dresses) {
    // Only the first of the two search words is required in the title.
    EXPECT_NE(item["title"].get<std::string>().find("连衣裙"), std::string::npos);
  }

  // A page past the last is empty however far past, where counting the products before it
  // would overflow.
  for (int64_t page : {int64_t{1000}, int64_t{999999999999999999}, INT64_MAX}) {
    // Written out by hand to send page numbers of 64 bits. For the middle one, skipping the
    // earlier pages means about 10^18 times 100 products, well past the 64-bit limit of about 9.2
    // * 10^18.
    std::optional<Json> reply = CallService(
        context, service_command::kAuction,
        WriteJson(
            Json{{"q", ""}, {"pagesize", 100}, {"page", page}, {"minrate", 0}, {"coupon", false}}));
    ASSERT_TRUE(reply) << page;
    EXPECT_EQ((*reply)["result"], true) << page;
    EXPECT_TRUE((*reply)["items"].empty()) << page;
  }
}

TEST_F(CommandsTest, TaoTokenIncomeAndReportErrorRoundTrip) {
  std::optional<Json> token =
      CallService(context, service_command::kTaoToken,
                  TaoTokenRequest("https://s.click.taobao.com/t?e=1", Ansi("好物"), "", 9));
  ASSERT_TRUE(token);
  // JsonText gives code-page text, so it is turned back into UTF-8 before the comparison with the
  // literals here.
  std::string text = AnsiToUtf8Text(JsonText(*token, "taoToken"));
  EXPECT_TRUE(text.starts_with("￥") && text.ends_with("￥")) << text;

  context.service.MemberId = 4711;
  // A Currency unit is a ten-thousandth: 15000 units are stored as 1.5 and 2500 as 0.25.
  ASSERT_TRUE(
      CallService(context, service_command::kIncome,
                  TodayIncomeRequest(Currency::FromUnits(15000), Currency::FromUnits(2500))));
  std::vector<Json> incomes = service.OperatorRows({"incomes"});
  ASSERT_EQ(incomes.size(), 1u);
  EXPECT_EQ(incomes[0]["member"], 4711);
  EXPECT_EQ(incomes[0]["figures"], Json::parse(R"({"todayPay":1.5,"yestoday":0.25})"));

  // Longer than the few kilobytes some servers allow a form-encoded body.
  const std::string trace(20000, 'x');
  CrashReport report{"/opt/ravonde/ravonde", 4711, "TForm_Main", Ansi("访问冲突") + trace};
  ASSERT_TRUE(CallService(context, service_command::kReportError, ReportErrorRequest(report)));
  std::vector<Json> stored = service.OperatorRows({"crash-reports", "--json"});
  ASSERT_EQ(stored.size(), 1u);
  EXPECT_EQ(stored[0]["user"], 4711);
  EXPECT_EQ(stored[0]["uid"], 4711);
  EXPECT_EQ(stored[0]["object"], "TForm_Main");
  // The trace must come back whole, with the code-page text before it stored as UTF-8.
  EXPECT_EQ(stored[0]["exception"], "访问冲突" + trace);
}

TEST_F(CommandsTest, ShortLinksAreServedAsRedirectsOnePerDomain) {
  const std::string url = "https://s.click.taobao.com/t?e=abc&pid=mm_1_2_3";
  std::string link = RequestShortLink(context, url, service.host(), Ansi("标题"), "", "");
  std::string prefix = "http://" + service.host() + "/s/";
  ASSERT_TRUE(link.starts_with(prefix)) << link;
  // Another title does not make another link: the same address on the same domain gives the link
  // made before.
  EXPECT_EQ(RequestShortLink(context, url, service.host(), "", "", ""), link);
  EXPECT_EQ(RequestShortLink(context, url, Ansi("随机选择"), "", "", ""), link);  // the only domain

  // Stepping back three characters keeps "/s/" in the path.
  httplib::Result redirect = Get(service, link.substr(prefix.size() - 3));
  ASSERT_TRUE(redirect);
  // The client does not follow redirects by default, so the 302 and its target can be seen here.
  EXPECT_EQ(redirect->status, 302);
  EXPECT_EQ(redirect->get_header_value("Location"), url);

  // Refused: the long link comes back.
  EXPECT_EQ(RequestShortLink(context, url, "t.example.invalid", "", "", ""), url);
  EXPECT_EQ(RequestShortLink(context, "javascript:alert(1)", service.host(), "", "", ""),
            "javascript:alert(1)");
  // A refusal is silent: the user gets the long link and no error box.
  EXPECT_TRUE(boxes.Boxes().empty());
}

TEST_F(ShortLinkRulesTest, TheShortLinkIsTrimmedOrTheLongLinkReturned) {
  const std::string url = "https://example.invalid/long";
  struct Case {
    const char* name;
    std::string replyJson;  // empty: the service is down
    std::string expected;
  };
  const Case cases[] = {
      {"blanks and a line break around",
       R"({"result":true,"shortLink":" \r\nhttp://s.example/Ab1\t\n "})", "http://s.example/Ab1"},
      {"result true without shortLink", R"({"result":true})", url},
      {"result false with shortLink", R"({"result":false,"shortLink":"http://s.example/Ab1"})",
       url},
      {"no result member", R"({"shortLink":"http://s.example/Ab1"})", url},
      {"an empty shortLink", R"({"result":true,"shortLink":" "})", url},
      {"a reply that is no JSON", "not json", url},
      {"the service down", "", url},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The scripted reply is enciphered like a real one, so it passes through decryption first.
    // This holds for the "not json" row too, which fails only when it is parsed.
    ScriptedServer server([&](const ScriptedServer::Request&) {
      return ScriptedServer::Reply{200, Encrypt(c.replyJson)};
    });
    // For the row with the service down, the scripted server runs but the context points at a port
    // where nobody listens.
    PointAt(c.replyJson.empty() ? "127.0.0.1:" + std::to_string(UnusedLoopbackPort())
                                : server.host());
    EXPECT_EQ(
        RequestShortLink(context, url, Ansi("随机选择"), Ansi("标题"), "", "/images/quan.png"),
        c.expected);
    // Where the server was reached, the request itself is checked. Parsed values are compared, so
    // member order and escapes do not matter, and the domain choice must go out unchanged.
    if (!c.replyJson.empty()) {
      std::optional<std::string> plain =
          DecryptText(server.Requests().at(0).body, settings.serviceKey);
      ASSERT_TRUE(plain);
      std::optional<Json> request = ReadJson(*plain);
      ASSERT_TRUE(request);
      EXPECT_EQ(*request, Json::parse(R"({"domain":"随机选择","url":"https://example.invalid/long",
                                          "title":"标题","taotoken":"","image":"/images/quan.png"})"));
    }
  }
  // The boxes add up over all rows, so this also proves that the other six rows showed none.
  EXPECT_EQ(boxes.Boxes().size(), 1u);  // the service down
}

}  // namespace
}  // namespace ravonde::testing
