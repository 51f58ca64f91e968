/*
 * Provides what the link, coupon and search tests share: a product catalogue written to a
 * temporary directory and one set of test servers started with it. Both are made once for a suite
 * and kept in static members, since the tests only read the catalogue. SetUp resets the simulator
 * before each test, and TearDown checks that no fatal report was made.
 */
#include "links_fixture.h"

#include <curl/curl.h>

#include "base/json.h"

namespace ravonde::testing {
namespace {

// The seller is derived from the last three digits of the id: 540000000001 % 1000 is 1, which
// gives 2200000001. Tests rely on this when they compare seller ids.
Json Product(int64_t id, const std::string& title, double price, double rate, int userType,
             Json coupons = Json::array()) {
  return {{"id", id},
          {"title", title},
          {"price", price},
          {"rate", rate},
          {"seller", 2200000000 + id % 1000},
          {"shop", "测试店铺"},
          {"userType", userType},
          {"image", "images/none.png"},
          {"promotable", true},
          {"coupons", std::move(coupons)}};
}

// The catalogue of these tests: the items the simulator's landing data names, an item whose
// title holds HTML, the products of the search cases and 45 products for paging.
std::string TestCatalogue() {
  Json products = Json::array();
  products.push_back(Product(kDressItem, "春季精选碎花连衣裙 女装", 164.9, 5, 1));
  products.push_back(Product(kNutsItem, "夏季爆款每日坚果 零食", 49.8, 10.5, 0));
  products.push_back(Product(kHtmlTitleItem, "<b>手撕面包</b> &amp; 牛奶", 12.5, 8, 0));

  // The title has blanks, a tab and a line end around it to test trimming, and the coupon id has
  // 40 characters to test the cut to 32.
  Json rich = Product(540000000001, " \t搜索样品 天猫款\r\n ", 99.9, 20.5, 1,
                      Json::array({{{"id", "c0ff0000000000000000000000000001ABCDEFGH"},
                                    {"shop", 2201000001},
                                    {"title", "5元店铺优惠券"},
                                    {"surplus", 120},
                                    {"memo", "满50元减5元"},
                                    {"start", "2024-05-01"},
                                    {"end", "2030-6-9"}}}));
  // No other product gets these two rates. The next one must therefore come out with 0 for both,
  // which would reveal values carried over from this record.
  rich["comrate"] = 21;
  rich["qqrate"] = 22.5;
  products.push_back(rich);
  products.push_back(Product(540000000002, "搜索样品 淘宝款", 19.9, 10, 0));
  products.push_back(Product(540000000003, "搜索样品 其他款", 29.9, 12, 5,
                             Json::array({{{"id", "c0ff0000000000000000000000000003"},
                                           {"shop", 2201000003},
                                           {"title", "3元券"},
                                           {"surplus", 9},
                                           {"memo", "无门槛"},
                                           {"start", "2024-02-30"},
                                           {"end", "不限"}}})));
  // 45 is one full page of 40 and a remainder of 5. The number is also added to the id, so a test
  // can tell from the id where a page begins.
  for (int i = 1; i <= 45; ++i) {
    products.push_back(Product(550000000000 + i, "批量商品 " + std::to_string(i), 10 + i, 6, 0));
  }
  return Json{{"products", products}}.dump();
}

}  // namespace

std::unique_ptr<TempDir> LinksTest::catalogue_;
std::unique_ptr<TestServers> LinksTest::servers_;
BuildSettings LinksTest::suiteSettings_;

// The order matters: the catalogue file is written before the servers are started, as they are
// given its directory on their command line.
void LinksTest::SetUpTestSuite() {
  catalogue_ = std::make_unique<TempDir>();
  WriteFileBytes(catalogue_->path() / "catalogue.json", TestCatalogue());
  servers_ = std::make_unique<TestServers>(
      TestServers::Options{true, {"--catalogue", NativePath(catalogue_->path())}});
  suiteSettings_ = servers_->Settings();
}

void LinksTest::TearDownTestSuite() {
  // The servers go before the directory they were started with.
  servers_.reset();
  catalogue_.reset();
}

void LinksTest::SetUp() {
  // The servers outlive a single test, so scenarios, scripts and the log of the test before have
  // to be cleared here.
  Sim().Reset();
  client_.RequestLimits = FastLimits();
}

void LinksTest::TearDown() {
  // Nothing these operations do may end in a fatal report or an unasked-for box.
  EXPECT_TRUE(crashes_.reports.empty());
}

std::string Escaped(const std::string& text) {
  // The result is allocated by curl and must be released with curl_free, which accepts null. If
  // escaping fails, the pointer is null and the function gives an empty string.
  char* escaped = curl_easy_escape(nullptr, text.data(), static_cast<int>(text.size()));
  std::string out = escaped != nullptr ? escaped : "";
  curl_free(escaped);
  return out;
}

}  // namespace ravonde::testing
