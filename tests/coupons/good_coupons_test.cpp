#include "store/good_coupons.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "base/codepage.h"
#include "base/text_helpers.h"
#include "coupon_fixtures.h"
#include "store/coupon_library_writer.h"
#include "store/sqlite_connection.h"
#include "support/temp_dir.h"

namespace ravonde {
namespace {

using testing::StoredCoupon;

std::vector<int64_t> CursorIds(TGoodCoupons& library) {
  std::vector<int64_t> ids;
  for (library.First(); !library.Eof(); library.Next()) {
    TGoodCoupon coupon;
    library.ReadCurrent(coupon);
    ids.push_back(coupon.id);
  }
  std::sort(ids.begin(), ids.end());
  return ids;
}

class GoodCouponsTest : public ::testing::Test {
 protected:
  std::string DatabaseFile() const { return dir.folder() + "7.cdb"; }

  void Fill() {
    testing::WriteCouponsTable(
        DatabaseFile(),
        {
            {1, "女士连衣裙 夏季", "女装", 199.0, 20, 100, 20.5, 1, "https://a/1", "//img/1"},
            {2, "男士外套", "男装", 19.9, 10, 0, 20, 0, "https://a/2", "//img/2"},
            {3, "O'Neil 棒球帽", "配饰", 59, 5, 60, 10, 2, "https://a/3", "//img/3"},
            {4, "儿童 玩具 积木", "玩具", 88, 8, 80, 30, 0, "https://a/4", "//img/4"},
            {5, "100% 纯棉 毛巾", "家居", 9.9, 3, 0, 45.5, 0, "https://a/5", "//img/5"},
        });
  }

  testing::TempDir dir;
  testing::TestUi ui;
};

TEST_F(GoodCouponsTest, FirstRunCreatesTheConfigTableAndNoCoupons) {
  TGoodCoupons library(ui.context, 7, dir.folder());
  EXPECT_TRUE(std::filesystem::exists(DatabaseFile()));
  EXPECT_EQ(library.GetConfig("lastUpdate"), "0");
  EXPECT_EQ(library.LastUpdate(), kUnixEpochDay);
  EXPECT_FALSE(library.Search(""));
  EXPECT_TRUE(library.Eof());
  EXPECT_FALSE(library.Next());

  TGoodCoupon untouched;
  untouched.title = "keep";
  library.GetById(1, untouched);
  EXPECT_EQ(untouched.title, "keep");
}

TEST_F(GoodCouponsTest, SearchMatchesAnyKeywordInTitleOrClassAsBoundValues) {
  Fill();
  TGoodCoupons library(ui.context, 7, dir.folder());
  struct Case {
    const char* keywords;  // UTF-8
    std::vector<int64_t> ids;
  } cases[] = {
      {"", {1, 2, 3, 4, 5}}, {"   ", {1, 2, 3, 4, 5}},          {"女士 男士", {1, 2}},
      {"男装", {2}},         // class only
      {"O'Neil", {3}},       // an apostrophe is a value, not the end of a string
      {"\"童 玩具\"", {4}},  // quoted: one keyword with its blank
      {"童 玩具", {4}},      // two keywords, both in row 4
      {"\"\"\"\"", {}},      // a lone double quote, found nowhere
      {"100%", {5}},         {"'; drop table coupons; --", {}}, {"\") or 1=1 or (\"", {}},
      {"不存在", {}},
  };
  for (const Case& c : cases) {
    EXPECT_TRUE(library.Search(Ansi(c.keywords))) << c.keywords;
    EXPECT_EQ(CursorIds(library), c.ids) << c.keywords;
  }
  // The statements above changed nothing.
  EXPECT_TRUE(library.Search(""));
  EXPECT_EQ(library.CursorSize(), 5u);
}

// More keywords than SQLite takes values in one statement: the search still answers, and
// answers the same as a short one, never with the whole library.
TEST_F(GoodCouponsTest, SearchOfTwentyThousandWords) {
  Fill();
  TGoodCoupons library(ui.context, 7, dir.folder());
  std::string misses, half;
  for (int i = 0; i < 20000; ++i) {
    misses += "w" + std::to_string(i) + " ";
    if (i == 10000) half = misses;
  }
  EXPECT_TRUE(library.Search(misses));
  EXPECT_EQ(library.CursorSize(), 0u);

  // Hits at the start, in the middle and at the end, one of them twice.
  const std::string keywords = Ansi("毛巾 ") + half + Ansi("男装 毛巾 ") + misses + Ansi("积木");
  EXPECT_TRUE(library.Search(keywords));
  std::vector<int64_t> ids;
  for (library.First(); !library.Eof(); library.Next()) {
    TGoodCoupon coupon;
    ASSERT_TRUE(library.ReadCurrent(coupon));
    ids.push_back(coupon.id);
  }
  EXPECT_EQ(ids, (std::vector<int64_t>{2, 4, 5}));
}

TEST_F(GoodCouponsTest, SplitKeywordsKeepsQuotedBlanks) {
  struct Case {
    std::string keywords;
    std::vector<std::string> parts;
  } cases[] = {
      {"a b", {"a", "b"}},
      {"  a   b  ", {"a", "b"}},
      {"\"a b\" c", {"a b", "c"}},
      {"\" \" x", {"x"}},  // a part of blanks only is dropped
      {"\"say \"\"hi\"\"\"", {"say \"hi\""}},
      {"\"open", {"open"}},
      {"a\tb", {"a", "b"}},
      {"", {}},
  };
  for (const Case& c : cases) EXPECT_EQ(SplitKeywords(c.keywords), c.parts) << c.keywords;
}

TEST_F(GoodCouponsTest, ReadCurrentFillsTheDisplayedFields) {
  Fill();
  TGoodCoupons library(ui.context, 7, dir.folder());
  ASSERT_TRUE(library.Open("select * from coupons order by id"));
  library.Next();  // row 2
  TGoodCoupon coupon;
  library.ReadCurrent(coupon);
  EXPECT_EQ(coupon.id, 2);
  EXPECT_EQ(coupon.title, Ansi("男士外套"));
  EXPECT_EQ(coupon.price, Currency::FromUnits(199000));  // 19.9 exactly
  EXPECT_EQ(coupon.couponPrice, Currency::FromInteger(10));
  EXPECT_EQ(coupon.rate, Currency::FromInteger(20));
  EXPECT_FALSE(coupon.tmall);
  EXPECT_EQ(coupon.URL, "https://a/2");
  EXPECT_EQ(coupon.image, "//img/2");
  EXPECT_TRUE(coupon.class_.empty());  // the readers leave the other fields alone

  TGoodCoupon first;
  library.GetById(1, first);
  EXPECT_TRUE(first.tmall);
  EXPECT_EQ(first.rate, Currency::FromUnits(205000));
  EXPECT_EQ(first.couponMinPrice, Currency::FromInteger(100));
  TGoodCoupon third;
  library.GetById(3, third);
  EXPECT_FALSE(third.tmall);  // only 1 is a Tmall shop
}

TEST_F(GoodCouponsTest, CursorWalksToOnePastTheLastRow) {
  Fill();
  TGoodCoupons library(ui.context, 7, dir.folder());
  ASSERT_TRUE(library.Open("select * from coupons where id>=4 order by id"));
  EXPECT_FALSE(library.Eof());
  EXPECT_TRUE(library.Next());
  EXPECT_FALSE(library.Eof());
  EXPECT_TRUE(library.Next());  // from the last row: past the end
  EXPECT_TRUE(library.Eof());
  EXPECT_FALSE(library.Next());
  TGoodCoupon coupon;
  coupon.id = -1;
  library.ReadCurrent(coupon);
  EXPECT_EQ(coupon.id, -1);
  library.First();
  library.ReadCurrent(coupon);
  EXPECT_EQ(coupon.id, 4);
}

TEST_F(GoodCouponsTest, RowsAreReadWhenTheCursorReachesThemAndRowsGoneSinceAreSkipped) {
  Fill();
  TGoodCoupons library(ui.context, 7, dir.folder());
  ASSERT_TRUE(library.Search(Ansi("士")));
  ASSERT_EQ(library.CursorSize(), 2u);
  {
    // Another program changes the library after the search: what the cursor reaches is the row
    // as it is now, and a row that went is no row.
    SqliteConnection other;
    ASSERT_TRUE(other.Open(DatabaseFile()));
    ASSERT_TRUE(other.Exec("delete from coupons where id=1"));
    ASSERT_TRUE(other.Exec("update coupons set price=25 where id=2"));
  }
  TGoodCoupon coupon;
  coupon.id = -1;
  EXPECT_FALSE(library.ReadCurrent(coupon));
  EXPECT_EQ(coupon.id, -1);
  ASSERT_TRUE(library.Next());
  ASSERT_TRUE(library.ReadCurrent(coupon));
  EXPECT_EQ(coupon.id, 2);
  EXPECT_EQ(coupon.price, Currency::FromUnits(250000));
}

TEST_F(GoodCouponsTest, OpenKeepsTheCursorWhenTheTableIsGoneOrTheQueryFails) {
  Fill();
  TGoodCoupons library(ui.context, 7, dir.folder());
  ASSERT_EQ(library.CursorSize(), 5u);
  EXPECT_FALSE(library.Open("select * from nowhere"));
  EXPECT_EQ(library.CursorSize(), 5u);
  {
    SqliteConnection other;
    ASSERT_TRUE(other.Open(DatabaseFile()));
    ASSERT_TRUE(other.Exec("drop table coupons"));
  }
  EXPECT_FALSE(library.Search("男士"));
  EXPECT_EQ(library.CursorSize(), 5u);
  TGoodCoupon untouched;
  untouched.id = 99;
  library.GetById(2, untouched);
  EXPECT_EQ(untouched.id, 99);
}

TEST_F(GoodCouponsTest, ConfigValuesAndLastUpdate) {
  TGoodCoupons library(ui.context, 7, dir.folder());
  library.SetConfig("lastUpdate", "86400");
  EXPECT_EQ(library.LastUpdate(), kUnixEpochDay + 1);
  library.SetConfig("other", "it's");
  EXPECT_EQ(library.GetConfig("other"), "it's");
  EXPECT_EQ(library.GetConfig("missing"), "");
  for (const char* bad : {"", "x", "12x", "1.5"}) {
    library.SetConfig("lastUpdate", bad);
    EXPECT_EQ(library.LastUpdate(), 0) << bad;
  }
  // The value survives a new connection.
  library.SetConfig("lastUpdate", "1715000000");
  TGoodCoupons again(ui.context, 7, dir.folder());
  EXPECT_EQ(again.GetConfig("lastUpdate"), "1715000000");
}

// A replacement counts only once committed: a writer that ends without a commit (a worker ended
// midway) leaves the old rows and their date.
TEST_F(GoodCouponsTest, AWriterReplacesTheLibraryAllOrNothing) {
  Fill();
  TGoodCoupons library(ui.context, 7, dir.folder());
  ASSERT_TRUE(library.SetConfig("lastUpdate", "1700000000"));
  CouponRecord fresh;
  fresh.id = 9;
  fresh.title = "新的 商品";
  fresh.image = "//img/9";
  fresh.price = 12.5;
  {
    TCouponLibraryWriter writer(library);
    ASSERT_EQ(writer.BeginReplace(), TCouponLibraryWriter::Start::kStarted);
    ASSERT_TRUE(writer.Insert(fresh));
    // Searches meanwhile run inside the replacement.
    ASSERT_TRUE(library.Search(""));
    EXPECT_EQ(CursorIds(library), (std::vector<int64_t>{9}));
  }
  ASSERT_TRUE(library.Search(""));
  EXPECT_EQ(CursorIds(library), (std::vector<int64_t>{1, 2, 3, 4, 5}));
  EXPECT_EQ(library.GetConfig("lastUpdate"), "1700000000");

  TCouponLibraryWriter writer(library);
  ASSERT_EQ(writer.BeginReplace(), TCouponLibraryWriter::Start::kStarted);
  ASSERT_TRUE(writer.Insert(fresh));
  CouponRecord repeated = fresh;
  repeated.title = "重复";
  EXPECT_TRUE(writer.Insert(repeated));  // left out: the first row with an id wins
  CouponRecord bare;
  bare.id = 10;
  ASSERT_TRUE(writer.Insert(bare));
  ASSERT_TRUE(writer.Commit({{"damagedExport", ""}}));
  ASSERT_TRUE(library.Search(""));
  EXPECT_EQ(CursorIds(library), (std::vector<int64_t>{9, 10}));
  TGoodCoupon stored;
  ASSERT_TRUE(library.GetById(9, stored));
  EXPECT_EQ(stored.title, Ansi("新的 商品"));
  EXPECT_EQ(stored.image, "//img/9");
  EXPECT_EQ(stored.price, Currency::FromDouble(12.5));
  EXPECT_NE(library.GetConfig("lastUpdate"), "1700000000");
  EXPECT_GT(library.LastUpdate(), FromUnixSeconds(1700000000));
  EXPECT_EQ(library.GetConfig("damagedExport"), "");
}

}  // namespace
}  // namespace ravonde
