/*
 * Runs the shared part of the conversion tests: servers that live as long as a test suite, and a
 * signed-in member with a new pipeline for each test. SetUpTestSuite must come first, because each
 * fixture object takes the hosts of the running servers from suiteSettings_. SetUp then resets the
 * simulator, signs in with the service, fills the settings and builds the pipeline last. The other
 * helpers either script what the simulator answers or ask the service directly for the links and
 * tokens that a test expects in the pipeline's output.
 */
#include "conversion_fixture.h"

#include <stdexcept>

#include "alimama/platform_request.h"
#include "base/build_settings.h"
#include "base/codepage.h"
#include "base/file_path.h"
#include "base/json.h"
#include "service/service_channel.h"
#include "service/service_commands.h"
#include "service/service_session.h"
#include "service/short_link.h"
#include "store/sqlite_connection.h"

namespace ravonde::testing {

std::unique_ptr<TestServers> ConversionTest::servers_;
// Handed to the TestContext while a fixture object is constructed, which gtest does after
// SetUpTestSuite has filled it.
BuildSettings ConversionTest::suiteSettings_;

std::string A(const std::string& utf8) {
  // The pipeline's texts, the library and the catalogue titles are ANSI; literals in the tests are
  // UTF-8.
  return Utf8ToAnsiText(utf8);
}

std::string U(const std::string& ansi) {
  return AnsiToUtf8Text(ansi);
}

// Gtest runs this once for each suite built on this fixture, so a derived fixture gets servers of
// its own.
void ConversionTest::SetUpTestSuite() {
  servers_ = std::make_unique<TestServers>();
  suiteSettings_ = servers_->Settings();
}

void ConversionTest::TearDownTestSuite() {
  servers_.reset();
}

void ConversionTest::SetUp() {
  // The simulator outlives a test, so replies scripted by the previous one must not reach this
  // one.
  Sim().Reset();
  build_.programFolder = PathText(dir_.path());
  alimama_.RequestLimits = FastLimits();

  // The member id and name go into the sign-in request below, so both are set before it.
  session_.Service.MemberId = kMember;
  alimama_.User.MemberId = kMember;
  alimama_.User.MmNick = A("测试账号");
  std::optional<Json> viper =
      CallService(context_, service_command::kViper, ViperRequest(kMember, alimama_.User.MmNick));
  // A failed assertion leaves SetUp at once and gtest skips the test body, so no test runs without
  // a sign-in.
  ASSERT_TRUE(viper.has_value());
  TakeViperReply(session_.Service, ReadViperReply(*viper));
  ASSERT_FALSE(session_.Service.TbToken.empty());

  // This replaces the whole settings object that the pipeline reads, so the site and zone have to
  // be set after it.
  settings_ = DefaultUserSettings(build_);
  settings_.ContentTemplate = DefaultContentTemplate();
  settings_.AdZone = kSite;
  settings_.Loc = kZone;
  rich_.DownloadPictures = false;
  library_ = std::make_unique<MaterialLibrary>(PathText(dir_.path() / "library.udb"));
  NewPipeline();
}

void ConversionTest::NewPipeline() {
  // A test may call this again for an empty log. The page's pointer has to follow, as the old
  // pipeline is destroyed by the assignment; the library stays the same.
  pipeline_ = std::make_unique<ConversionPipeline>(context_, alimama_, rich_, page_);
  pipeline_->SetLibrary(library_.get());
  page_.pipeline = pipeline_.get();
}

void ConversionTest::TearDown() {
  // The streamed part is evaluated only when the check fails, so front() is not called on an empty
  // list.
  EXPECT_TRUE(crashes_.reports.empty()) << crashes_.reports.front().exception;
}

const std::vector<CatalogueItem>& ConversionTest::Catalogue() {
  // Read once for the whole program. If the lambda throws, the static stays uninitialised and the
  // next call tries again.
  static const std::vector<CatalogueItem> items = [] {
    std::optional<Json> data =
        ReadJson(ReadFileBytes(NativeBuildFile("tools/service/demo/catalogue.json")));
    if (!data) throw std::runtime_error("the service's catalogue is not there");
    std::vector<CatalogueItem> list;
    for (const Json& p : data->at("products")) {
      CatalogueItem item;
      item.id = p.at("id").get<int64_t>();
      item.title = A(p.at("title").get<std::string>());
      item.price = *JsonCurrency(p.at("price"));
      item.rate = *JsonCurrency(p.at("rate"));
      item.promotable = p.at("promotable").get<bool>();
      list.push_back(item);
    }
    return list;
  }();
  return items;
}

const CatalogueItem& ConversionTest::Product(size_t index) {
  size_t seen = 0;
  for (const CatalogueItem& item : Catalogue()) {
    // The index counts promotable products only: seen is not advanced for the others. If the first
    // entry is not promotable, Product(0) is the second.
    if (item.promotable && seen++ == index) return item;
  }
  throw std::runtime_error("the catalogue has too few products");
}

std::string ConversionTest::ItemLink(int64_t id) {
  return "https://" + suiteSettings_.itemHost + "/item.htm?id=" + std::to_string(id);
}

std::string ConversionTest::CouponPageLink() {
  return "https://" + suiteSettings_.mobileShopHost + "/shop/coupon.htm?activity_id=" + kActivity +
         "&seller_id=" + std::to_string(kSeller);
}

std::string ConversionTest::OtherLink(const std::string& path) {
  return Sim().Url("publisher", "http", path);
}

void ConversionTest::ScriptCouponPage(const std::vector<int>& remaining, int laterDelayMs) {
  nlohmann::json replies = nlohmann::json::array();
  std::vector<int> counts = remaining;
  // The last reply serves every later fetch: with a delay it must not serve the first one too.
  if (laterDelayMs > 0 && counts.size() == 1) counts.push_back(counts.back());
  // With {100} and a delay of 500 the counts become {100, 100}: the first reply comes at once, the
  // second and all later ones after 500 ms.
  for (int count : counts) {
    const std::string rest = count < 0
                                 ? std::string("若干")
                                 : "<span class=\"rest\">" + std::to_string(count) + "</span>";
    replies.push_back(
        {{"status", 200},
         {"headers", {{"Content-Type", "text/html; charset=utf-8"}}},
         {"body", "<html><body><dl class=\"coupon\"><dt>5元店铺优惠券</dt><dd>剩余" + rest +
                      "张</dd><dd>满50元减5元</dd><dd>有效期:2024-01-01至2030-12-31</dd>"
                      "</dl></body></html>"}});
    if (replies.size() > 1) replies.back()["delayMs"] = laterDelayMs;
  }
  Sim().Script("mobile-shop", "/shop/coupon.htm", replies);
}

void ConversionTest::ScriptCouponLanding(bool accepted) {
  // A refusal carries no item data, just a retStatus other than 0.
  nlohmann::json data = accepted ? nlohmann::json{{"result",
                                                   {{"retStatus", 0},
                                                    {"amount", 5},
                                                    {"startFee", 50},
                                                    {"item",
                                                     {{"title", "二合一商品"},
                                                      {"discountPrice", 29.9},
                                                      {"picUrl", "http://img.example/2in1.jpg"}}}}}}
                                 : nlohmann::json{{"result", {{"retStatus", 1}}}};
  Sim().Script("coupon-landing", "/cp/coupon",
               nlohmann::json::array({{{"status", 200},
                                       {"headers", {{"Content-Type", "application/json"}}},
                                       {"body", data.dump()}}}));
}

std::string ConversionTest::PromotionLink(int64_t itemId) {
  TLink link;
  alimama_.GetPromotionLink(kSite, kZone, link, itemId);
  return link.url;
}

std::string ConversionTest::Token(const std::string& url, const std::string& title,
                                  const std::string& picture) {
  return alimama_.GetTaoToken(url, title, picture);
}

std::string ConversionTest::ShortLink(const std::string& url, const std::string& title,
                                      const std::string& token, const std::string& picture) {
  return RequestShortLink(context_, url, build_.shortLinkDomain, title, token, picture);
}

int ConversionTest::ShortLinksOf(const std::string& url) {
  SqliteConnection db;
  if (!db.Open(PathText(Service().stateFolder() / "service.db"))) return -1;
  // An aggregate without GROUP BY yields one row even when nothing matches, so 0 means no link and
  // -1 a failure. Parameters count from 1, columns from 0.
  SqliteStatement count(db, "SELECT count(*) FROM short_links WHERE url = ?");
  count.BindText(1, url);
  return count.Step() == SQLITE_ROW ? static_cast<int>(count.ColumnInt64(0)) : -1;
}

std::string ConversionTest::Picture(int64_t itemId) {
  return "http://" + Service().host() + "/images/" + std::to_string(itemId) + ".png";
}

std::string ConversionTest::TwoInOneLink(int64_t itemId) {
  // Texts are compared literally, so the order of the parameters matters. The last one reads
  // pid=mm_20240601_45_67.
  return "https://" + build_.couponLandingHost + "/coupon/edetail?activityId=" + kActivity +
         "&itemId=" + std::to_string(itemId) + "&src=nolvi_com&dx=1&pid=mm_" +
         std::to_string(kMember) + "_" + std::to_string(kSite) + "_" + std::to_string(kZone);
}

}  // namespace ravonde::testing
