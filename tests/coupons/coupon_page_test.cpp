/*
 * Tests the coupon library page at three levels: the HTML of a single card and of the page shell,
 * the text and date rules of the update, and the feed that ties a coupon library to a view. The
 * fixture is itself the view, so label, page and rebuild calls land in one event list whose order
 * can be checked. Feed tests give the library a table or a simulated download, start the feed, and
 * pump the dispatcher until the update ends, because updates finish asynchronously. Page text is
 * in the ANSI code page and is converted to UTF-8 before it is compared with the literals here.
 */
#include "app/pages/coupon_library_page.h"

#include <gtest/gtest.h>

#include "base/build_settings.h"
#include "base/codepage.h"
#include "coupon_fixtures.h"
#include "support/platform_sim.h"
#include "support/temp_dir.h"

namespace ravonde {
namespace {

TGoodCoupon SampleCoupon() {
  TGoodCoupon c;
  c.id = 520000012345;
  c.title = Ansi("男士外套");
  c.image = "https://img.example/i1.jpg";
  c.URL = "https://uland.example/coupon?e=1&itemId=520000012345";
  // FromUnits counts ten-thousandths, so 199000 is 19.90, while FromInteger takes whole amounts.
  c.price = Currency::FromUnits(199000);  // 19.90
  c.couponPrice = Currency::FromInteger(10);
  c.rate = Currency::FromInteger(20);
  return c;
}

TEST(CouponCard, MarkupOfOneCard) {
  TGoodCoupon c = SampleCoupon();
  EXPECT_EQ(
      AnsiToUtf8Text(GoodCouponCard(c)),
      "<div class=\"itemDiv\" id=\"listbox\"><div class=\"itemBox\">"
      "<img class=\"itemImg\" src=\"https://img.example/i1.jpg_210x210.jpg\" />"
      "<div class=\"itemTitle\"><a href=\"https://uland.example/coupon?e=1&amp;itemId="
      "520000012345\">男士外套</a></div>"
      "<div class=\"itemPrice\"><div class=\"itemYuan\">售</div><div class=\"itemPriceNum\" "
      "style=\"color:#111;\">9.90￥</div><div class=\"itemYuan\" style=\"float:right;\">"
      "19.90-10券</div></div>"
      "<div class=\"itemPrice\"><div class=\"itemYuan\">佣</div><div class=\"itemPriceNum\" "
      "style=\"color:#f50;\">1.98￥</div><div class=\"itemYuan\" style=\"float:right;\">"
      "9.90×20.0%</div></div>"
      "<div class=\"itemBtnBox\"><div class=\"itemBtn\" style=\"float:left;\" "
      "onclick=\"location='kavelo://link/520000012345'\">转换链接</div><div class=\"itemBtn\" "
      "style=\"float:right;\" onclick=\"location='kavelo://add/520000012345'\">加入素材库"
      "</div></div></div></div>");

  c.tmall = true;
  // The flag adds its mark inside the title box but in front of the link, so the link text stays
  // the bare title.
  EXPECT_NE(AnsiToUtf8Text(GoodCouponCard(c))
                .find("<div class=\"itemTitle\"><font style=\"color:#f50;margin-right:5px\">天猫"
                      "</font><a href="),
            std::string::npos);
}

TEST(CouponCard, SpreadsheetValuesCannotBringMarkupOrScript) {
  TGoodCoupon c = SampleCoupon();
  c.title = Ansi("<script>alert('x')</script>&\"好\"");
  // The quote would end the src attribute early and let onerror become an attribute of its own;
  // once escaped, it stays part of the address, and the size suffix still follows it.
  c.image = "x\" onerror=\"alert(1)";
  c.URL = "javascript:alert(\"x\")";
  std::string card = AnsiToUtf8Text(GoodCouponCard(c));
  EXPECT_NE(card.find(">&lt;script&gt;alert(&#39;x&#39;)&lt;/script&gt;&amp;&quot;好&quot;</a>"),
            std::string::npos);
  EXPECT_NE(card.find("src=\"x&quot; onerror=&quot;alert(1)_210x210.jpg\""), std::string::npos);
  // Escaping alone would leave a javascript: address clickable, so an address with that scheme is
  // replaced as a whole.
  EXPECT_NE(card.find("<a href=\"about:blank\">"), std::string::npos);
  EXPECT_EQ(card.find("<script"), std::string::npos);
  EXPECT_EQ(card.find("javascript:"), std::string::npos);
  // These forms must come through unchanged: the scheme is matched without regard to case, and an
  // address starting with "//" has no scheme at all.
  for (const char* url : {"http://a/b", "HTTPS://a/b", "//a/b"}) {
    c.URL = url;
    EXPECT_NE(GoodCouponCard(c).find(std::string("href=\"") + url + "\""), std::string::npos);
  }
}

TEST(CouponPage, ShellHoldsTheStyleTheScriptAndAnEmptyBody) {
  std::string shell = AnsiToUtf8Text(CouponPageShell());
  // rfind with position 0 can match only at the start, so this is a prefix test: nothing may come
  // before the html tag.
  EXPECT_EQ(shell.rfind("<html><head><style>body{border:none;margin:0px;font-family:微软雅黑,"
                        "Verdana,Arial;font-size:12px}a{text-decoration:none;color: #111}",
                        0),
            0u);
  // The page drives the program by navigating: on load it asks for the first position, then for a
  // batch, and scrolling asks for more once the visible bottom is within 400 pixels of the end.
  // With a body 2000 high and a view of 700, that happens from a scrollTop of 900, as 900 + 700
  // reaches 1600.
  EXPECT_NE(
      shell.find("</style><script>function loadMore() {location='kavelo://more';}function "
                 "moveFirst() {location='kavelo://first';}function initBody() {moveFirst();"
                 "loadMore();window.onscroll=function() {var totalHeight=parseFloat("
                 "document.body.scrollHeight);var curHeight=parseFloat(document.body."
                 "scrollTop+document.body.clientHeight);if (curHeight>=(totalHeight-400)) { "
                 "loadMore(); }}}</script></head><body onload=\"initBody();\"></body></html>"),
      std::string::npos);
  // Each search starts at the previous match, so the rules must also stand in this order. The
  // leading brace closes the rule before, which ties the match to the start of a selector. After a
  // miss the position is npos, so the selectors that follow fail as well.
  size_t last = 0;
  for (const char* selector :
       {"}a:hover{", "}.itemDiv{", "}.itemBox{", "}.itemImg{", "}.itemTitle{", "}.itemPrice{",
        "}.itemYuan{", "}.itemPriceNum{", "}.itemBtnBox{", "}.itemBtn{"}) {
    size_t at = shell.find(selector, last);
    EXPECT_NE(at, std::string::npos) << selector;
    last = at;
  }
}

// Stands in for the page: the feed calls these overrides, and the tests read back what was
// recorded. Progress is kept apart from the events because it is a running value, of which only
// the last one is checked.
class CouponFeedTest : public ::testing::Test, public CouponFeedView {
 protected:
  void SetStatusLabel(int label, const std::string& text) override {
    events.push_back("label" + std::to_string(label) + " " + AnsiToUtf8Text(text));
  }
  void ShowDownloadPage(bool download) override {
    events.push_back(download ? "page Download" : "page Default");
  }
  void SetProgress(bool visible, int64_t position, int64_t maximum) override {
    // A hidden bar is stored as position -1, so a test expecting a real position also proves that
    // the bar was visible in the last call.
    lastProgress = {visible ? position : -1, maximum};
  }
  void Rebuild() override { events.push_back("rebuild"); }

  // Writes rows with ids 1 to count and titles ending in the id, so a search for one title can be
  // told from the others. The file name has to match the 7 that the tests pass to TGoodCoupons.
  void FillRows(int count) {
    std::vector<testing::StoredCoupon> rows;
    for (int i = 1; i <= count; ++i) {
      rows.push_back({i, "商品" + std::to_string(i), "类", 10.0 + i, 1, 0, 10, 0, "http://u", "i"});
    }
    testing::WriteCouponsTable(dir.folder() + "7.cdb", rows);
  }

  // Returns the ids in cursor order, which lets callers check sorting as well as filtering. It
  // moves the library's cursor and leaves it at the end.
  std::vector<int64_t> CursorIds(TGoodCoupons& library) {
    std::vector<int64_t> ids;
    for (library.First(); !library.Eof(); library.Next()) {
      TGoodCoupon c;
      library.ReadCurrent(c);
      ids.push_back(c.id);
    }
    return ids;
  }

  testing::TempDir dir;
  testing::TestUi ui;
  // Refers into ui, so it has to be declared after it: members are initialised in the order of
  // declaration.
  testing::RecordingPresenters& presenters = ui.presenters;
  std::vector<std::string> events;
  std::pair<int64_t, int64_t> lastProgress{0, 0};
};

TEST_F(CouponFeedTest, LoadsTwentyCardsAtATimeToTheCursorsEnd) {
  FillRows(45);
  TGoodCoupons library(ui.context, 7, dir.folder());
  TCouponFeed feed(library, *this);
  // Counts cards by the class attribute that occurs once in each; searching from at + 1 steps past
  // the match just found.
  auto cards = [](const std::string& html) {
    size_t n = 0;
    for (size_t at = html.find("class=\"itemDiv\""); at != std::string::npos;
         at = html.find("class=\"itemDiv\"", at + 1)) {
      ++n;
    }
    return n;
  };
  // LoadMore reads on from the library's cursor, so the cursor is put on the first row before the
  // first batch.
  library.First();
  EXPECT_EQ(cards(feed.LoadMore()), 20u);
  // A batch asked for while one is being made brings nothing.
  std::string nested = "unset";
  // The callback runs while the batch is being made. The check for "unset" limits it to one nested
  // request. That request must return an empty string and take no rows: the outer batch still has
  // 20 cards, and 45 - 20 - 20 leaves 5 for the last one.
  EXPECT_EQ(cards(feed.LoadMore([&] {
              if (nested == "unset") nested = feed.LoadMore();
            })),
            20u);
  EXPECT_EQ(nested, "");
  std::string last = feed.LoadMore();
  EXPECT_EQ(cards(last), 5u);
  // The closing quote makes this match the whole id 45, the last row written.
  EXPECT_NE(last.find("kavelo://add/45'"), std::string::npos);
  EXPECT_EQ(feed.LoadMore(), "");
  EXPECT_FALSE(feed.LoadingMore());
}

TEST_F(CouponFeedTest, CategoriesSearchTheirKeywordsOrRunTheirQueries) {
  // The numbers after the category are price, coupon amount and the price from which the coupon
  // applies. Row 2 costs 8 but needs 20, so its coupon cannot be used and both query categories
  // below must leave it out, while a keyword category still finds it.
  testing::WriteCouponsTable(
      dir.folder() + "7.cdb",
      {
          {1, "男士外套", "男装", 15, 10, 0, 10, 0, "u", "i"},   // 5 to pay
          {2, "女士衬衫", "女装", 8, 5, 20, 10, 0, "u", "i"},    // threshold above price
          {3, "儿童积木", "玩具", 25, 20, 25, 10, 0, "u", "i"},  // 5 to pay
          {4, "零食礼包", "食品", 50, 30, 50, 10, 0, "u", "i"},  // 20 to pay
          {5, "蓝牙耳机", "数码", 19, 11, 19, 10, 0, "u", "i"},  // 8 to pay
      });
  TGoodCoupons library(ui.context, 7, dir.folder());
  // For tag 101 the amounts to pay are 8 for row 5 and 5 for rows 1 and 3, while row 4 drops out
  // at 50 - 30 = 20. For tag 102 the coupons are 30, 20, 11 and 10, which gives 4, 3, 5, 1.
  struct Case {
    int tag;
    std::vector<int64_t> ids;
  } cases[] = {
      {0, {1, 2, 3, 4, 5}},
      {1, {2}},             // 女
      {2, {1}},             // 男
      {3, {3}},             // 童, 积木
      {5, {4}},             // 零食, 食品
      {6, {5}},             // 数码
      {101, {5, 1, 3}},     // applicable, under 10 to pay, most to pay first
      {102, {4, 3, 5, 1}},  // applicable, largest coupon first
  };
  for (const Case& c : cases) {
    ASSERT_TRUE(ApplyCouponCategory(library, c.tag)) << c.tag;
    std::vector<int64_t> ids = CursorIds(library);
    // For the keyword categories only the set of matches counts, so the ids are sorted before
    // comparing; for tags from 100 up the order is part of the expected result.
    if (c.tag < 100) std::sort(ids.begin(), ids.end());
    EXPECT_EQ(ids, c.ids) << c.tag;
  }
  EXPECT_FALSE(ApplyCouponCategory(library, 7));
  EXPECT_STREQ(FindCouponCategory(101)->label, "9块9");
}

TEST_F(CouponFeedTest, TheDailyRuleAndTheTextsOfTheUpdate) {
  const DateTime today = EncodeDateTime({2024, 5, 2});
  const DateTime yesterday2300 = EncodeDateTime({2024, 5, 1, 23, 0});
  const DateTime today1030 = EncodeDateTime({2024, 5, 2, 10, 30});
  // With the last update late yesterday, 10:05 is too early and 10:11 is due, so the daily moment
  // lies between them.
  EXPECT_FALSE(AutoUpdateDue(false, yesterday2300, EncodeDateTime({2024, 5, 2, 10, 5})));
  EXPECT_TRUE(AutoUpdateDue(false, yesterday2300, EncodeDateTime({2024, 5, 2, 10, 11})));
  EXPECT_FALSE(AutoUpdateDue(true, yesterday2300, EncodeDateTime({2024, 5, 2, 10, 11})));
  EXPECT_FALSE(AutoUpdateDue(false, today1030, EncodeDateTime({2024, 5, 2, 15, 0})));
  // An update made earlier the same day does not count if it came before the daily moment: 9:00 is
  // followed by another one at noon, whereas the 10:30 update above holds for the rest of the day.
  // DateTime counts days, so adding 0.5 gives noon.
  EXPECT_TRUE(AutoUpdateDue(false, EncodeDateTime({2024, 5, 2, 9, 0}), today + 0.5));
  EXPECT_FALSE(AutoUpdateDue(false, kUnixEpochDay, today + 0.5));  // never: the page updates
  EXPECT_FALSE(AutoUpdateDue(false, 0, today + 0.5));

  EXPECT_EQ(AnsiToUtf8Text(UpdateLabelText(kUnixEpochDay)), "更新：从未");
  EXPECT_EQ(AnsiToUtf8Text(UpdateLabelText(0)), "更新：从未");
  EXPECT_EQ(AnsiToUtf8Text(UpdateLabelText(today1030)), "更新：2024-05-02 10:30:00");
  EXPECT_TRUE(NeverUpdated(kUnixEpochDay));

  // Codes 100 and 200 have wordings of their own; another code, such as 102, is put into the text
  // as a number.
  EXPECT_EQ(AnsiToUtf8Text(DownloadErrorText(100, "404-x")), "更新好单库时发生网络错误：404-x");
  EXPECT_EQ(AnsiToUtf8Text(DownloadErrorText(200, "disk")), "更新好单库时发生文件错误：disk");
  EXPECT_EQ(AnsiToUtf8Text(DownloadErrorText(102, "e")), "更新好单库时发生102错误：e");
  EXPECT_EQ(ImportProgressText(1, 3), "33.3%");
  EXPECT_EQ(ImportProgressText(1000, 1000), "100.0%");
  // A total of zero must give 0.0% instead of a division by zero.
  EXPECT_EQ(ImportProgressText(0, 0), "0.0%");
}

TEST_F(CouponFeedTest, ManualUpdateAsksFirstAndSearchWantsKeywords) {
  FillRows(3);
  TGoodCoupons library(ui.context, 7, dir.folder());
  TCouponFeed feed(library, *this);
  // The recording box answers Yes: an update starts (towards a host that is not there).
  BuildSettings settings = ui.settings;
  settings.publisherHost = "127.0.0.1:9";
  ui.settings = settings;
  feed.ManualUpdate({"c=1", 11, 22});
  ASSERT_EQ(presenters.boxes.size(), 1u);
  EXPECT_EQ(AnsiToUtf8Text(presenters.boxes[0]),
            "好单库会在适当的时间自动更新。\r\n\r\n是否立即手工更新？");
  EXPECT_TRUE(feed.Updating());
  // A second request during an update brings a notice in place of the question, and the update
  // already running goes on.
  feed.ManualUpdate({"c=1", 11, 22});
  ASSERT_EQ(presenters.boxes.size(), 2u);
  EXPECT_EQ(AnsiToUtf8Text(presenters.boxes[1]), "好单库正在更新，请耐心等待。");
  // The unreachable host ends the update with a network error; the user may try again.
  ASSERT_TRUE(ui.dispatcher.PumpUntil([&] { return !feed.Updating(); }, 30000));
  ASSERT_EQ(presenters.boxes.size(), 3u);
  // Only the start of the message is compared, since the detail after "0-" comes from the network
  // layer.
  EXPECT_EQ(AnsiToUtf8Text(presenters.boxes[2]).rfind("更新好单库时发生网络错误：0-", 0), 0u)
      << AnsiToUtf8Text(presenters.boxes[2]);
  EXPECT_EQ(events.back(), "page Default");
  // After a failed download the timer does not start another one by itself.
  feed.Tick({"c=1", 11, 22}, DateOf(NowLocal()) + 2.5);  // noon, two days on
  EXPECT_FALSE(feed.Updating());

  EXPECT_FALSE(feed.Search("   "));
  EXPECT_EQ(AnsiToUtf8Text(presenters.boxes.back()), "请输入关键词。");
  events.clear();
  // The spaces around the keyword are dropped before the search; with them the title would not
  // match. Of the three rows only the second contains it, and the view is told once to rebuild.
  EXPECT_TRUE(feed.Search(Ansi(" 商品2 ")));
  EXPECT_EQ(events, std::vector<std::string>{"rebuild"});
  EXPECT_EQ(library.CursorSize(), 1u);
}

// The simulator serves the export in either format; the update imports both alike.
TEST_F(CouponFeedTest, AnUpdateDownloadsAndImportsTheExport) {
  testing::PlatformSim sim;
  // The settings file of the simulator directs the requests to it; only the service host is then
  // pointed at an address where nothing answers.
  BuildSettings settings = LoadBuildSettings(sim.SettingsFile());
  settings.serviceHost = "127.0.0.1:9";
  ui.settings = settings;
  for (const char* format : {"xls", "xlsx"}) {
    SCOPED_TRACE(format);
    sim.Scenario("coupon-export", {{"rows", 60}, {"format", format}});
    events.clear();
    // Each format gets a folder of its own, so the second pass also starts from a library that was
    // never updated.
    testing::TempDir folder;
    TGoodCoupons library(ui.context, 7, folder.folder());
    EXPECT_TRUE(NeverUpdated(library.LastUpdate()));
    TCouponFeed feed(library, *this);
    feed.Update({"cookie2=abc", 11, 22});
    // The name is taken while the update is running, to check afterwards that the downloaded file
    // has been deleted.
    const std::string file = feed.UpdateFile();
    EXPECT_TRUE(feed.Updating());
    ASSERT_TRUE(ui.dispatcher.PumpUntil([&] { return !feed.Updating(); }, 60000));

    // The streamed message is evaluated only when the check fails, so front() is not reached on an
    // empty list.
    EXPECT_TRUE(presenters.boxes.empty()) << AnsiToUtf8Text(presenters.boxes.front());
    EXPECT_TRUE(presenters.crashes.empty());
    ASSERT_GE(events.size(), 6u);
    // Only the opening and the closing events are fixed. The percentages between them depend on
    // how often the import reports, so the end is checked by counting back from the last event.
    EXPECT_EQ(std::vector<std::string>(events.begin(), events.begin() + 4),
              (std::vector<std::string>{"label1 正在下载", "label2 好单库…", "page Download",
                                        "label1 正在导入"}));
    EXPECT_EQ(events[events.size() - 3], "label2 100.0%");
    EXPECT_EQ(events[events.size() - 2], "page Default");
    EXPECT_EQ(events.back(), "rebuild");
    // Progress counts rows read, not coupons stored: it reaches 60 although the repeated id leaves
    // 59 in the library.
    EXPECT_EQ(lastProgress, std::make_pair(int64_t{60}, int64_t{60}));
    EXPECT_FALSE(std::filesystem::exists(file));
    EXPECT_EQ(library.CursorSize(), 59u);  // one repeated id among the edge cases
    EXPECT_FALSE(NeverUpdated(library.LastUpdate()));
  }

  std::vector<nlohmann::json> gets;
  // The three values given to Update arrive as the Cookie header, adzoneId and siteId, in that
  // order.
  for (const auto& r : sim.Requests("publisher", "/coupon/qq/export.json")) {
    EXPECT_EQ(r["query"], "adzoneId=11&siteId=22");
    EXPECT_EQ(testing::LoggedHeader(r, "Cookie"), "cookie2=abc");
  }
}

TEST_F(CouponFeedTest, ADamagedListHoldsTheDailyUpdateAndKeepsTheLibrary) {
  testing::PlatformSim sim;
  BuildSettings settings = LoadBuildSettings(sim.SettingsFile());
  settings.serviceHost = "127.0.0.1:9";
  ui.settings = settings;
  const std::string damaged = dir.folder() + "damaged.xls";
  // The first eight bytes are the signature of the compound file format that .xls uses, so the
  // file passes for a spreadsheet by its start while the rest holds no valid structure.
  testing::WriteFileBytes(
      damaged, std::string("\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1", 8) + std::string(4096, '\x7F'));
  sim.Scenario("coupon-export", {{"file", testing::NativePath(dir.path() / "damaged.xls")}});
  FillRows(3);

  TGoodCoupons library(ui.context, 7, dir.folder());
  // The value must differ from the "never updated" state, because the timer leaves such a library
  // alone and Tick would start nothing.
  library.SetConfig("lastUpdate", "86400");  // an old update: the daily one is due
  TCouponFeed feed(library, *this);
  // Noon of today: the daily update is due after 10:10, whatever the clock says now.
  const DateTime noon = DateOf(NowLocal()) + 0.5;
  feed.Tick({"cookie2=abc", 11, 22}, noon);
  ASSERT_TRUE(feed.Updating());
  ASSERT_TRUE(ui.dispatcher.PumpUntil([&] { return !feed.Updating(); }, 60000));
  // After the box of the report to the service, which is not there.
  ASSERT_FALSE(presenters.boxes.empty());
  EXPECT_EQ(presenters.boxes.back(), Ansi(kCouponListDamaged));
  EXPECT_TRUE(presenters.crashes.empty());
  // A failed import must leave the earlier rows readable, not an empty or half-filled table.
  EXPECT_EQ(CursorIds(library), (std::vector<int64_t>{1, 2, 3}));

  // The next ticks fetch nothing.
  const size_t requests = sim.Requests("publisher", "/coupon/qq/export.json").size();
  // The same noon is passed again, so the hour cannot be what holds the update back. The request
  // count from the simulator confirms that no download was even tried.
  feed.Tick({"cookie2=abc", 11, 22}, noon);
  EXPECT_FALSE(feed.Updating());
  EXPECT_EQ(sim.Requests("publisher", "/coupon/qq/export.json").size(), requests);
}

}  // namespace
}  // namespace ravonde
