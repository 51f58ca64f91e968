// The product search page driven as the user drives it, against the service's demo catalogue
// and the platform simulator on loopback.
#include "ui/pages/search_page.h"

#include <gtest/gtest.h>

#include <QHeaderView>
#include <QInputMethodEvent>
#include <QMessageBox>
#include <QTest>
#include <filesystem>
#include <iostream>
#include <map>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "app/plugin.h"
#include "base/build_settings.h"
#include "base/codepage.h"
#include "base/json.h"
#include "conversion/pipeline.h"
#include "sending/net_image.h"
#include "base/picture_decoder.h"
#include "signed_in_window.h"
#include "store/material_library.h"
#include "support/temp_dir.h"
#include "ui/pages/link_page.h"
#include "ui/qt_text.h"
#include "ui_driver.h"

namespace ravonde {
namespace {

using testing::Click;
using testing::PumpUntil;
using testing::Script;
using testing::VisibleMessageBox;
using testing::Watchdog;

namespace fs = std::filesystem;

fs::path DemoFolder() {
  return testing::BinaryDir() / "tools/service/demo";
}

// The service's demo catalogue, by product id.
const std::map<int64_t, Json>& Catalogue() {
  static const std::map<int64_t, Json> products = [] {
    std::optional<Json> data =
        ReadJson(testing::ReadFileBytes((DemoFolder() / "catalogue.json").string()));
    if (!data) throw std::runtime_error("the service's catalogue is not there");
    std::map<int64_t, Json> byId;
    for (const Json& p : data->at("products")) byId[p.at("id").get<int64_t>()] = p;
    return byId;
  }();
  return products;
}

QString Text(const Json& value) {
  return QString::fromStdString(value.get<std::string>());
}

// Demo products the tests look at (see make_catalogue.py): a Tmall dress with one coupon, a shirt
// whose QQ rate is the largest of three, a storage box and a bedding set with three coupons.
constexpr int64_t kDress = 560000000564;
constexpr int64_t kShirt = 560000008834;
constexpr int64_t kBox = 560000032485;
constexpr int64_t kBedding = 560000111145;

// The picture of a product as the service serves it.
QImage CataloguePicture(int64_t id) {
  return QImage(QString::fromStdString(
                    (DemoFolder() / "images" / (std::to_string(id) + ".png")).string()))
      .convertToFormat(QImage::Format_RGBA8888);
}

class SearchPageTest : public ::testing::Test {
 protected:
  void SetUp() override {
    window_.ShowPage(kPageSearch);
    ASSERT_TRUE(PumpUntil([this] { return Page().isVisible(); }, 10000));
  }
  void TearDown() override {
    // No picture worker outlives the window.
    EXPECT_TRUE(PumpUntil([] { return RunningNetImages() == 0; }, 20000));
  }

  SearchPage& Page() { return *window_.form().PageSearch; }
  QTableWidget& List() { return *Page().ListView3; }
  ProductDetailPane& Pane() { return *Page().Panel24; }

  // Types the keyword, sets the filters and clicks the search button.
  void Search(const QString& keyword, int ratePosition, bool couponOnly) {
    Click(Page().Edit1);
    QTest::keyClick(Page().Edit1, Qt::Key_A, Qt::ControlModifier);
    // Chinese comes through the input method.
    QInputMethodEvent typed;
    typed.setCommitString(keyword);
    QApplication::sendEvent(Page().Edit1, &typed);
    ASSERT_EQ(Page().Edit1->text(), keyword);
    Page().ComboBox1->setCurrentIndex(ratePosition);
    if (Page().CheckBox1->isChecked() != couponOnly) Click(Page().CheckBox1);
    Click(Page().ImageEx17);
    ASSERT_TRUE(PumpUntil([this] { return Page().Edit1->isEnabled(); }, 20000));
  }

  QStringList Row(int row) {
    QStringList cells;
    for (int c = 0; c < List().columnCount(); ++c) cells << List().item(row, c)->text();
    return cells;
  }
  const TAuction& ProductOfRow(int row) {
    const size_t index = List().item(row, 0)->data(Qt::UserRole).toUInt();
    EXPECT_LT(index, Page().SearchResults.size());
    return Page().SearchResults.at(index);
  }
  int RowOf(int64_t id) {
    for (int r = 0; r < List().rowCount(); ++r) {
      if (ProductOfRow(r).id == id) return r;
    }
    ADD_FAILURE() << "no row for product " << id;
    return 0;
  }
  QStringList Column(int column) {
    QStringList texts;
    for (int r = 0; r < List().rowCount(); ++r) texts << List().item(r, column)->text();
    return texts;
  }
  void ClickRow(int row) {
    const QRect cell = List().visualRect(List().model()->index(row, 1));
    QTest::mouseClick(List().viewport(), Qt::LeftButton, Qt::NoModifier, cell.center());
  }
  void SelectProduct(int64_t id) {
    const int row = RowOf(id);
    List().scrollToItem(List().item(row, 0));
    ClickRow(row);
    ASSERT_EQ(Pane().LabelItemTitle->text(), Text(Catalogue().at(id)["title"]));
  }
  QImage ShownPicture() {
    if (!Pane().ImageProduct->isVisible()) return {};
    return Pane().ImageProduct->pixmap().toImage().convertToFormat(QImage::Format_RGBA8888);
  }
  QStringList CouponDetails() {
    return {Pane().LabelCouponMemo->text(), Pane().LabelCouponValid->text(),
            Pane().LabelCouponSurplus->text()};
  }

  Watchdog watchdog_{240};
  testing::SignedInWindow window_;
};

TEST_F(SearchPageTest, FiltersReachTheServiceAndTheListShowsFiguresThatSortWithTheirProducts) {
  // The sources: "官方" and the search plug-ins of the session.
  EXPECT_EQ(Page().ComboBox8->count(), 1);
  fs::create_directories(window_.env().ProgramDir() / "Plugins");
  fs::copy_file(PLUGIN_FIXTURE_named, window_.env().ProgramDir() / "Plugins" / "search.so");
  LoadPlugins(window_.context().settings, window_.session().Plugins);
  Page().Reset();
  ASSERT_EQ(Page().ComboBox8->count(), 2);
  EXPECT_EQ(Page().ComboBox8->itemText(0), "官方");
  EXPECT_EQ(Page().ComboBox8->itemText(1), "测试插件");
  EXPECT_EQ(Page().Edit1->text(), "请输入要检索的商品名称");

  // "≥10%" and "包含优惠券": the service answers the catalogue's products of at least 10 % with
  // coupons, in catalogue order; the keyword's other products show that each filter counts.
  // Every title holds "季", and fewer than a page of 40 pass both filters.
  Search("季", 2, true);
  std::vector<int64_t> expected;
  bool lowRate = false, noCoupon = false;
  for (const auto& [id, p] : Catalogue()) {
    if (!Text(p["title"]).contains("季")) continue;
    const bool rated = p["rate"].get<double>() >= 10;
    const bool coupons = !p["coupons"].empty();
    lowRate = lowRate || (coupons && !rated);
    noCoupon = noCoupon || (rated && !coupons);
    if (rated && coupons) expected.push_back(id);
  }
  ASSERT_TRUE(lowRate && noCoupon) << "the catalogue no longer shows the filters";
  std::vector<int64_t> found;
  for (const TAuction& product : Page().SearchResults) found.push_back(product.id);
  EXPECT_EQ(found, expected);
  ASSERT_EQ(List().rowCount(), static_cast<int>(expected.size()));
  for (int r = 0; r < List().rowCount(); ++r) EXPECT_EQ(ProductOfRow(r).id, expected[r]);

  // Every title holds "季": the service's first page of 40, unfiltered.
  Search("季", 0, false);
  ASSERT_EQ(List().rowCount(), 40);
  const QStringList header = {"商品", "单价", "佣金", "比率", "优惠券", "来源"};
  for (int c = 0; c < List().columnCount(); ++c) {
    EXPECT_EQ(List().horizontalHeaderItem(c)->text(), header[c]);
  }
  EXPECT_EQ(Row(RowOf(kShirt)),
            QStringList({"秋季大容量纯棉T恤 男装", "137.80", "44.10", "32.00%", "-", "淘宝"}))
      << "the QQ rate of 32 % is the largest of the three";
  EXPECT_EQ(Row(RowOf(kBox)),
            QStringList({"秋季新款收纳盒 家居", "229.90", "18.39", "8.00%", "共 3 张", "淘宝"}));
  EXPECT_EQ(Row(RowOf(kDress)), QStringList({"春季精选碎花连衣裙 女装", "164.90", "8.25", "5.00%",
                                             "16元店铺优惠券", "天猫"}));

  // A header click sorts by the column, descending first; each item keeps its product.
  const int priceColumn = 1;
  const int x = List().horizontalHeader()->sectionViewportPosition(priceColumn) + 10;
  QTest::mouseClick(List().horizontalHeader()->viewport(), Qt::LeftButton, Qt::NoModifier,
                    QPoint(x, 5));
  QStringList prices = Column(priceColumn);
  for (int r = 1; r < prices.size(); ++r) {
    EXPECT_GE(prices[r - 1].toDouble(), prices[r].toDouble()) << r;
  }
  for (int r = 0; r < List().rowCount(); ++r) {
    EXPECT_EQ(Row(r)[0], FromAnsi(ProductOfRow(r).title)) << r;
    EXPECT_EQ(Row(r)[1], FromAnsi(ProductOfRow(r).price.ToText())) << r;
  }
  QTest::mouseClick(List().horizontalHeader()->viewport(), Qt::LeftButton, Qt::NoModifier,
                    QPoint(x, 5));
  prices = Column(priceColumn);
  for (int r = 1; r < prices.size(); ++r) {
    EXPECT_LE(prices[r - 1].toDouble(), prices[r].toDouble()) << r;
  }
  // The cheapest is first now, and selecting it shows it.
  ClickRow(0);
  EXPECT_EQ(Pane().LabelItemTitle->text(), Row(0)[0]);
  EXPECT_EQ(Pane().LabelItemPrice->text(), prices[0]);
}

TEST_F(SearchPageTest, SelectionFillsThePaneWithCouponsAndOnlyItsOwnPictureShows) {
  Search("季", 0, false);
  EXPECT_FALSE(Pane().isVisible()) << "no pane before a product is chosen";
  EXPECT_EQ(List().width(), 942);
  EXPECT_EQ(List().columnWidth(0), 942 - 354);

  SelectProduct(kBox);
  EXPECT_TRUE(Pane().isVisible());
  EXPECT_EQ(Pane().width(), 300);
  EXPECT_EQ(List().columnWidth(0), 942 - 300 - 354) << "the first column follows the list";
  EXPECT_EQ(Pane().LabelItemPrice->text(), "229.90");
  EXPECT_EQ(Pane().LabelItemCommission->text(), "18.39");
  EXPECT_EQ(Pane().LabelItemRate->text(), "8.00%");
  const Json& coupons = Catalogue().at(kBox)["coupons"];
  QComboBox& box = *Pane().ComboBox5;
  ASSERT_EQ(box.count(), 4);
  EXPECT_EQ(box.itemText(0), "不使用优惠券");
  for (int k = 0; k < 3; ++k) EXPECT_EQ(box.itemText(k + 1), Text(coupons[k]["title"]));
  // The last coupon is chosen, with its details.
  EXPECT_EQ(box.currentIndex(), 3);
  EXPECT_EQ(CouponDetails(), QStringList({Text(coupons[2]["memo"]), "2024/6/1 至 2030/6/30",
                                          QString("%1 张").arg(coupons[2]["surplus"].get<int>())}));
  box.setCurrentIndex(1);
  EXPECT_EQ(CouponDetails(), QStringList({Text(coupons[0]["memo"]), "2024/1/1 至 2030/12/31",
                                          QString("%1 张").arg(coupons[0]["surplus"].get<int>())}));
  box.setCurrentIndex(0);
  EXPECT_EQ(CouponDetails(), QStringList({"-", "-", "-"}));

  // The service's own picture arrives, and the window stays live while it comes.
  ASSERT_TRUE(PumpUntil([this] { return !ShownPicture().isNull(); }, 20000));
  EXPECT_EQ(ShownPicture(), CataloguePicture(kBox));
  EXPECT_EQ(Pane().PanelLoading->text(), "加载中");
  std::cout << "search page screenshot: " << testing::SaveScreenshot(&window_.form(), "search_page")
            << std::endl;

  // Another product chosen at once: the first one's picture, whenever it comes, is not shown.
  SelectProduct(kDress);
  SelectProduct(kShirt);
  ASSERT_TRUE(PumpUntil([] { return RunningNetImages() == 0; }, 20000));
  EXPECT_EQ(ShownPicture(), CataloguePicture(kShirt));

  // Completions as the workers bring them: only the selected product's, from its address.
  const int shirt = List().item(RowOf(kShirt), 0)->data(Qt::UserRole).toInt();
  const int dress = List().item(RowOf(kDress), 0)->data(Qt::UserRole).toInt();
  const std::string shirtAddress = Page().SearchResults[shirt].pictUrl + "_80x80.jpg";
  const std::string dressAddress = Page().SearchResults[dress].pictUrl + "_80x80.jpg";
  const std::string dressPng = testing::ReadFileBytes(
      (DemoFolder() / "images" / (std::to_string(kDress) + ".png")).string());
  auto complete = [&](const std::string& address, int tag, int status) {
    TNetImage worker(window_.context(), address, nullptr);
    worker.Tag = tag;
    worker.Status = status;
    worker.Picture = DecodedPicture{PictureFormat::kPng, dressPng, *DecodePng(dressPng)};
    Page().ListView3Image(worker);
  };
  complete(dressAddress, dress, 200);  // late, for a product no longer selected
  complete(dressAddress, shirt, 200);  // an earlier search's product at the shirt's place
  complete(shirtAddress, shirt, 404);
  EXPECT_EQ(ShownPicture(), CataloguePicture(kShirt));
  complete(shirtAddress, shirt, 200);
  EXPECT_EQ(ShownPicture(), CataloguePicture(kDress)) << "the one completion that fits shows";
}

TEST_F(SearchPageTest, CommandsHandTheProductToBrowserConversionPageAndLibrary) {
  Search("四件套", 0, false);
  SelectProduct(kBedding);
  // The product's own address, as the service gave it.
  std::string link;
  for (const TAuction& product : Page().SearchResults) {
    if (product.id == kBedding) link = product.url;
  }
  ASSERT_NE(link.find("/item.htm?id=" + std::to_string(kBedding)), std::string::npos) << link;

  Click(Pane().ButtonViewItem);
  EXPECT_EQ(window_.shell().opened, std::vector<std::string>{link});

  // With the chosen "8元限时抢购券": the template's text in the conversion page's source box.
  ASSERT_EQ(Pane().ComboBox5->currentText(), "8元限时抢购券");
  Click(Pane().ButtonConvertLink);
  LinkPage& conversion = *window_.form().PageLink;
  EXPECT_EQ(window_.form().Notebook1->currentWidget(), &conversion);
  EXPECT_EQ(conversion.Memo_old->toPlainText().remove('\r').toStdString(),
            "[!图片:0!]\n夏季新款四件套 家居\n现在购买仅需【￥19.00元】！\n原价【￥27.00元】\n"
            "领8元限时抢购券后下单：https://" +
                window_.context().settings.itemHost + "/item.htm?id=" + std::to_string(kBedding));

  // Without coupon, converted at once into the member's library; the search page shows again.
  window_.ShowPage(kPageSearch);
  Pane().ComboBox5->setCurrentIndex(0);
  Click(Pane().ButtonAddToLibrary);
  ASSERT_TRUE(PumpUntil([&] { return !conversion.Pipeline().Running(); }, 30000));
  EXPECT_EQ(window_.form().Notebook1->currentWidget(), &Page());
  MaterialLibrary library(window_.context().member.Library()->file());
  const std::string stored = AnsiToUtf8Text(library.LoadText(kBedding));
  EXPECT_NE(stored.find("夏季新款四件套 家居"), std::string::npos) << stored;
  EXPECT_NE(stored.find("现在购买仅需【￥27.00元】！"), std::string::npos) << stored;
  EXPECT_EQ(stored.find("领"), std::string::npos) << "no coupon chosen: " << stored;
  EXPECT_EQ(stored.find(link), std::string::npos) << "the plain link was converted: " << stored;
}

TEST_F(SearchPageTest, EmptyKeywordShowsTheErrorBoxAndChangesNothing) {
  Search("四件套", 0, false);
  const int rows = List().rowCount();
  ASSERT_GT(rows, 0);

  Click(Page().Edit1);
  QTest::keyClick(Page().Edit1, Qt::Key_A, Qt::ControlModifier);
  QTest::keyClicks(Page().Edit1, "   ");
  QString text;
  Script script;
  script.Then(
      "the error box", [] { return VisibleMessageBox() != nullptr; },
      [&text] {
        text = VisibleMessageBox()->text();
        Click(VisibleMessageBox()->button(QMessageBox::Ok));
      });
  script.Start();
  QTest::keyClick(Page().Edit1, Qt::Key_Return);
  ASSERT_TRUE(PumpUntil([&] { return script.Done() || !script.Failure().empty(); }));
  EXPECT_EQ(script.Failure(), "");
  EXPECT_EQ(text, "请输入关键词。");
  // The window's focus goes back to the box (whether the window is active again is the display's
  // business).
  EXPECT_EQ(Page().window()->focusWidget(), Page().Edit1);
  EXPECT_EQ(List().rowCount(), rows);
  EXPECT_TRUE(Page().Edit1->isEnabled());
}

TEST_F(SearchPageTest, ASearchWithoutProductsSaysSo) {
  Search(QStringLiteral("没有这种商品zzqx"), 0, false);
  EXPECT_EQ(List().rowCount(), 0);
  ASSERT_TRUE(Page().LabelNothingFound->isVisible());
  EXPECT_EQ(Page().LabelNothingFound->text(),
            QStringLiteral("没有找到与“没有这种商品zzqx”有关的商品。"));
  std::cout << "screenshot: " << testing::SaveScreenshot(Page().window(), "search_nothing") << "\n";

  // Found again, the note goes.
  Search(QStringLiteral("四件套"), 0, false);
  EXPECT_GT(List().rowCount(), 0);
  EXPECT_FALSE(Page().LabelNothingFound->isVisible());
}

}  // namespace
}  // namespace ravonde
