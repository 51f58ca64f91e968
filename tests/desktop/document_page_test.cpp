// The material library page driven as the user drives it, over the member's real SQLite library.
#include "ui/pages/document_page.h"

#include <gtest/gtest.h>

#include <QHeaderView>
#include <QMessageBox>
#include <QTest>
#include <iostream>
#include <map>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "alimama/records.h"
#include "base/codepage.h"
#include "base/currency.h"
#include "base/json.h"
#include "sending/qq_rich_edit.h"
#include "signed_in_window.h"
#include "store/material_library.h"
#include "store/sqlite_connection.h"
#include "support/temp_dir.h"
#include "ui/pages/link_page.h"
#include "ui_driver.h"

namespace ravonde {
namespace {

using testing::Click;
using testing::PumpUntil;
using testing::Script;
using testing::VisibleMessageBox;
using testing::Watchdog;

// A product of the service's demo catalogue.
struct DemoProduct {
  int64_t id = 0;
  std::string title;  // UTF-8
  Json price;
  Json rate;
};

std::vector<DemoProduct> DemoProducts() {
  std::optional<Json> data = ReadJson(testing::ReadFileBytes(
      (testing::BinaryDir() / "tools/service/demo/catalogue.json").string()));
  if (!data) throw std::runtime_error("the service's catalogue is not there");
  std::vector<DemoProduct> products;
  for (const Json& p : data->at("products")) {
    products.push_back(
        {p.at("id").get<int64_t>(), p.at("title").get<std::string>(), p.at("price"), p.at("rate")});
  }
  return products;
}

// The first three products of the demo catalogue and the commission their figures promise:
// 164.9 x 5 % is 8.245 yuan, a half cent that goes to the even cent.
const std::map<int64_t, QString> kDemoCommission = {
    {560000000564, "8.24"}, {560000008834, "41.34"}, {560000016603, "5.23"}};

// The signed-in main window over the member's library, which the tests fill as conversions do.
class DocumentPageTest : public ::testing::Test {
 protected:
  MaterialLibrary& Library() { return *window_.context().member.Library(); }
  DocumentPage& Page() { return *window_.form().PageDocument; }
  QTableWidget& List() { return *Page().ListView4; }

  // Stores a product's text as a conversion does, with its figures when it has them.
  void Store(int64_t id, const std::string& title, const std::string& html,
             const std::optional<std::pair<const char*, const char*>>& priceAndRate = {}) {
    TAuction product;
    product.id = id;
    product.title = Ansi(title);
    Library().SaveText(product, Ansi(html), true);
    if (priceAndRate) {
      product.price = *Currency::Parse(priceAndRate->first);
      product.endRate = *Currency::Parse(priceAndRate->second);
      Library().SaveValue(product);
    }
  }
  void StoreDemoProducts(size_t count) {
    std::vector<DemoProduct> products = DemoProducts();
    for (size_t i = 0; i < count && i < products.size(); ++i) {
      const DemoProduct& p = products[i];
      TAuction product;
      product.id = p.id;
      product.title = Ansi(p.title);
      product.price = *JsonCurrency(p.price);
      product.endRate = *JsonCurrency(p.rate);
      Library().SaveText(
          product,
          Ansi(p.title + "<br />【券后价】" + p.price.dump() +
               "元<br />领券下单：https://s.click.taobao.com/t?e=" + std::to_string(p.id)),
          true);
      Library().SaveValue(product);
    }
  }

  // A statement on the library's file, beside the program's own connection.
  void Sql(const std::string& sql, const std::vector<std::string>& texts = {}) {
    SqliteConnection db;
    ASSERT_TRUE(db.Open(Library().file()));
    SqliteStatement statement(db, sql);
    ASSERT_TRUE(statement.ok()) << db.LastError();
    for (size_t i = 0; i < texts.size(); ++i) statement.BindText(static_cast<int>(i + 1), texts[i]);
    ASSERT_EQ(statement.Step(), SQLITE_DONE) << db.LastError();
  }
  int64_t Count(const std::string& table, int64_t id) {
    SqliteConnection db;
    EXPECT_TRUE(db.Open(Library().file()));
    SqliteStatement statement(db, "select count(*) from " + table + " where auctionId=?");
    statement.BindInt64(1, id);
    EXPECT_EQ(statement.Step(), SQLITE_ROW);
    return statement.ColumnInt64(0);
  }

  // Opens the page through its navigation icon.
  void Open() {
    Click(window_.form().ImageEx26);
    ASSERT_TRUE(
        PumpUntil([this] { return window_.form().Notebook1->currentWidget() == &Page(); }, 10000));
  }
  void OpenOtherPageAndBack() {
    Click(window_.form().ImageEx7);
    ASSERT_TRUE(
        PumpUntil([this] { return window_.form().Notebook1->currentWidget() != &Page(); }, 10000));
    Open();
  }

  QStringList Column(int column) {
    QStringList texts;
    for (int r = 0; r < List().rowCount(); ++r) texts << List().item(r, column)->text();
    return texts;
  }
  std::vector<int64_t> Ids() {
    std::vector<int64_t> ids;
    for (int r = 0; r < List().rowCount(); ++r) {
      ids.push_back(List().item(r, 0)->data(Qt::UserRole).toLongLong());
    }
    return ids;
  }
  std::vector<bool> Ticks() {
    std::vector<bool> ticks;
    for (int r = 0; r < List().rowCount(); ++r) {
      ticks.push_back(List().item(r, 0)->checkState() == Qt::Checked);
    }
    return ticks;
  }
  // The user's click on a line, away from its check box.
  void SelectLine(int row) {
    QTest::mouseClick(List().viewport(), Qt::LeftButton, {},
                      List().visualItemRect(List().item(row, 2)).center());
  }
  void ClickHeader(int column) {
    QHeaderView* header = List().horizontalHeader();
    QTest::mouseClick(header->viewport(), Qt::LeftButton, {},
                      QPoint(header->sectionViewportPosition(column) + 20, header->height() / 2));
  }

  // Clicks the button and answers the message box it shows; the box's text.
  QString ClickAndAnswer(QPushButton* button, QMessageBox::StandardButton answer,
                         QMessageBox::Icon icon) {
    QString text;
    Script script;
    script.Then(
        "the message box", [] { return VisibleMessageBox() != nullptr; },
        [&] {
          QMessageBox* box = VisibleMessageBox();
          text = box->text();
          EXPECT_EQ(box->icon(), icon);
          if (QAbstractButton* b = box->button(answer)) {
            Click(b);
          } else {
            ADD_FAILURE() << "no such button on " << text.toStdString();
            box->reject();
          }
        },
        15000);
    script.Start();
    Click(button);
    EXPECT_TRUE(PumpUntil([&] { return script.Done() || !script.Failure().empty(); }, 20000));
    EXPECT_EQ(script.Failure(), "");
    return text;
  }

  Watchdog watchdog_{180};
  testing::SignedInWindow window_;
};

TEST_F(DocumentPageTest, ListsTheLibraryNewestFirstTickedWithCommissionAndTimes) {
  StoreDemoProducts(3);
  Store(42, "九块九包邮 收纳盒", "收纳盒", std::make_pair("9.9", "20.5"));
  Store(43, "没有佣金数据的商品", "没有佣金");
  Store(44, "佣金数据坏了的商品", "坏了");
  Sql("insert into textValue(auctionId,text) values(44,'{\"endRate\":20.5')");
  Store(45, "只有价格的商品", "只有价格");
  Sql("insert into textValue(auctionId,text) values(45,'{\"zkPrice\":9.9}')");
  // Added on the 11th; product 42 converted again a day later.
  Sql("update textBox set addTime=1765441800");
  Sql("update textBox set useTime=1765528259 where auctionId=42");
  Open();

  EXPECT_EQ(Ids(),
            (std::vector<int64_t>{45, 44, 43, 42, 560000016603, 560000008834, 560000000564}));
  EXPECT_EQ(Ticks(), std::vector<bool>(7, true));
  EXPECT_EQ(Column(0), (QStringList{"只有价格的商品", "佣金数据坏了的商品", "没有佣金数据的商品",
                                    "九块九包邮 收纳盒", "夏季爆款每日坚果 零食",
                                    "秋季大容量纯棉T恤 男装", "春季精选碎花连衣裙 女装"}));
  EXPECT_EQ(Column(1),
            (QStringList{"-", "-", "-", "2.03", kDemoCommission.at(560000016603),
                         kDemoCommission.at(560000008834), kDemoCommission.at(560000000564)}));
  EXPECT_EQ(Column(2), QStringList(7, "2025-12-11 08:30:00"));
  EXPECT_EQ(Column(3),
            (QStringList{"2025-12-11 08:30:00", "2025-12-11 08:30:00", "2025-12-11 08:30:00",
                         "2025-12-12 08:30:59", "2025-12-11 08:30:00", "2025-12-11 08:30:00",
                         "2025-12-11 08:30:00"}));
  EXPECT_TRUE(List().item(0, 1)->textAlignment() & Qt::AlignRight);

  // The columns as the page lays them out, within the page.
  const QStringList captions = {"标题", "佣金", "添加时间", "发布时间"};
  const int widths[] = {570, 70, 140, 140};
  for (int c = 0; c < 4; ++c) {
    EXPECT_EQ(List().horizontalHeaderItem(c)->text(), captions[c]);
    EXPECT_EQ(List().columnWidth(c), widths[c]);
  }
  for (QWidget* control : Page().findChildren<QWidget*>()) {
    if (control->parentWidget() != &Page()) continue;
    EXPECT_TRUE(QRect(0, 0, 942, 489).contains(control->geometry()))
        << control->objectName().toStdString();
  }
  std::cout << "material library page screenshot: "
            << testing::SaveScreenshot(&window_.form(), "document_page") << "\n";

  // A product converted while the page shows appears the next time the page is opened.
  Store(46, "新转换的商品", "新的");
  EXPECT_EQ(List().rowCount(), 7);
  OpenOtherPageAndBack();
  EXPECT_EQ(Ids().front(), 46);
  EXPECT_EQ(Ticks(), std::vector<bool>(8, true));
}

TEST_F(DocumentPageTest, SelectAllAndInvertChangeTheTicks) {
  StoreDemoProducts(3);
  Open();
  List().item(1, 0)->setCheckState(Qt::Unchecked);
  Click(Page().Button4);
  EXPECT_EQ(Ticks(), (std::vector<bool>{false, true, false}));
  Click(Page().Button4);
  EXPECT_EQ(Ticks(), (std::vector<bool>{true, false, true}));
  Click(Page().Button3);
  EXPECT_EQ(Ticks(), (std::vector<bool>{true, true, true}));
}

TEST_F(DocumentPageTest, DeleteAsksThenRemovesTheTickedLinesFromTheListAndTheFile) {
  StoreDemoProducts(3);
  Store(42, "九块九包邮 收纳盒", "收纳盒", std::make_pair("9.9", "20.5"));
  Open();
  const std::vector<int64_t> all = Ids();
  // The second line stays unticked, and the first one is selected.
  List().item(1, 0)->setCheckState(Qt::Unchecked);
  SelectLine(0);

  const QString question = "确定要删除选择的素材吗？该操作将无法撤销。";
  EXPECT_EQ(ClickAndAnswer(Page().Button5, QMessageBox::No, QMessageBox::Warning), question);
  EXPECT_EQ(Ids(), all);
  for (int64_t id : all) {
    EXPECT_EQ(Count("textBox", id), 1) << id;
    EXPECT_EQ(Count("textValue", id), 1) << id;
  }

  EXPECT_EQ(ClickAndAnswer(Page().Button5, QMessageBox::Yes, QMessageBox::Warning), question);
  EXPECT_EQ(Ids(), std::vector<int64_t>{all[1]});
  EXPECT_EQ(Ticks(), std::vector<bool>{false});
  for (int64_t id : all) {
    EXPECT_EQ(Count("textBox", id), id == all[1] ? 1 : 0) << id;
    EXPECT_EQ(Count("textValue", id), id == all[1] ? 1 : 0) << id;
  }
  // The selected line went with the others.
  EXPECT_TRUE(List().selectedItems().isEmpty());
  EXPECT_TRUE(Page().Button5->isEnabled());
  EXPECT_TRUE(Page().Button6->isEnabled());

  // Every line is ticked when the page opens: a delete right away takes them all.
  OpenOtherPageAndBack();
  EXPECT_EQ(ClickAndAnswer(Page().Button5, QMessageBox::Yes, QMessageBox::Warning), question);
  EXPECT_EQ(List().rowCount(), 0);
  EXPECT_TRUE(Library().ListTexts().empty());
  EXPECT_EQ(Count("textValue", all[1]), 0);
}

TEST_F(DocumentPageTest, LinkConversionLoadsTheSelectedTextIntoTheConversionPage) {
  Store(42, "春季精选碎花连衣裙 女装",
        "春季精选碎花连衣裙 女装<br />【券后价】148.9元<br /><br />领券下单：https://"
        "s.click.taobao.com/t?e=m42<br /><img src=\"https://img.example.com/42.jpg\">",
        std::make_pair("164.9", "5"));
  Store(43, "文本是空的商品", "");
  Open();

  // An empty stored text: nothing happens.
  SelectLine(0);
  ASSERT_EQ(Ids().front(), 43);
  Click(Page().Button6);
  QApplication::processEvents();
  EXPECT_EQ(window_.form().Notebook1->currentWidget(), &Page());
  EXPECT_TRUE(window_.form().PageLink->Memo_old->toPlainText().isEmpty());

  SelectLine(1);
  Click(Page().Button6);
  ASSERT_TRUE(PumpUntil(
      [this] { return window_.form().Notebook1->currentWidget() == window_.form().PageLink; },
      10000));
  EXPECT_EQ(window_.form().PageLink->Memo_old->toPlainText(),
            "春季精选碎花连衣裙 女装\n【券后价】148.9元\n领券下单：https://"
            "s.click.taobao.com/t?e=m42\n[!图片:0!]");
  EXPECT_EQ(window_.context().session.QQRichEdit->Pictures,
            std::vector<std::string>{"https://img.example.com/42.jpg"});
  // The conversion can start on it.
  EXPECT_TRUE(window_.form().PageLink->Button1->isEnabled());

  // Back on the page the list is new and nothing is selected.
  Open();
  EXPECT_TRUE(List().selectedItems().isEmpty());
}

// One rule for every button: the ticked lines, or the highlighted line when none is ticked, and
// an error box when there is neither.
TEST_F(DocumentPageTest, ActionsWorkOnTheTickedLinesElseOnTheHighlightedOne) {
  Store(42, "第一件商品", "第一件的文本");
  Store(43, "第二件商品", "第二件的文本");
  Store(44, "第三件商品", "第三件的文本");
  Open();
  ASSERT_EQ(Ids(), (std::vector<int64_t>{44, 43, 42}));
  const auto conversionText = [this] { return window_.form().PageLink->Memo_old->toPlainText(); };

  // Every line ticked and none highlighted: one text cannot be told from three.
  EXPECT_EQ(ClickAndAnswer(Page().Button6, QMessageBox::Ok, QMessageBox::Critical),
            "链接转换一次只转换一条素材。\r\n\r\n请点选勾选的素材中的一条，或只勾选一条。");
  // The highlighted one of the ticked lines.
  SelectLine(1);
  Click(Page().Button6);
  ASSERT_TRUE(PumpUntil([&] { return conversionText() == "第二件的文本"; }, 10000));

  // Nothing ticked, nothing highlighted: each button says so and does nothing.
  Open();
  Click(Page().Button4);
  ASSERT_EQ(Ticks(), std::vector<bool>(3, false));
  ASSERT_TRUE(List().selectedItems().isEmpty());
  const struct {
    QPushButton* button;
    const char* text;
  } refused[] = {
      {Page().Button5, "您尚未选择需要删除的内容。\r\n\r\n请在素材列表中勾选需要删除的内容。"},
      {Page().Button6, "您尚未选择需要转换的内容。\r\n\r\n请在素材列表中勾选需要转换的内容。"},
      {Page().Button7, "您尚未选择需要发布的内容。\r\n\r\n请在素材列表中勾选需要发布的内容。"},
  };
  for (const auto& r : refused) {
    EXPECT_EQ(ClickAndAnswer(r.button, QMessageBox::Ok, QMessageBox::Critical),
              QString::fromUtf8(r.text))
        << r.button->text().toStdString();
  }
  EXPECT_EQ(Ids(), (std::vector<int64_t>{44, 43, 42}));

  // Nothing ticked: the highlighted line is converted, or deleted alone.
  SelectLine(2);
  Click(Page().Button6);
  ASSERT_TRUE(PumpUntil([&] { return conversionText() == "第一件的文本"; }, 10000));
  Open();
  Click(Page().Button4);
  SelectLine(0);
  EXPECT_EQ(ClickAndAnswer(Page().Button5, QMessageBox::Yes, QMessageBox::Warning),
            "确定要删除选择的素材吗？该操作将无法撤销。");
  EXPECT_EQ(Ids(), (std::vector<int64_t>{43, 42}));
  EXPECT_EQ(Count("textBox", 44), 0);
  EXPECT_EQ(Count("textBox", 43), 1);

  // A single ticked line is converted whatever is highlighted.
  List().item(0, 0)->setCheckState(Qt::Checked);
  SelectLine(1);
  Click(Page().Button6);
  ASSERT_TRUE(PumpUntil([&] { return conversionText() == "第二件的文本"; }, 10000));
}

TEST_F(DocumentPageTest, HeaderClicksSortAndTheLinesKeepTheirTicksAndSelection) {
  StoreDemoProducts(3);
  Store(42, "九块九包邮 收纳盒", "收纳盒", std::make_pair("9.9", "20.5"));
  Store(43, "没有佣金数据的商品", "没有佣金");
  Open();
  // 43, 42, 16603, 8834, 564: "-", 2.03, 5.23, 41.34, 8.24.
  List().item(2, 0)->setCheckState(Qt::Unchecked);
  SelectLine(1);

  ClickHeader(1);
  EXPECT_EQ(Column(1), (QStringList{"41.34", "8.24", "5.23", "2.03", "-"}));
  EXPECT_EQ(Ids(), (std::vector<int64_t>{560000008834, 560000000564, 560000016603, 42, 43}));
  EXPECT_EQ(Ticks(), (std::vector<bool>{true, true, false, true, true}));
  ClickHeader(1);
  // "-" is no number: as text it comes before the digits.
  EXPECT_EQ(Column(1), (QStringList{"-", "2.03", "5.23", "8.24", "41.34"}));
  EXPECT_EQ(Ticks(), (std::vector<bool>{true, true, false, true, true}));
  ASSERT_EQ(List().selectedItems().size(), 4);
  EXPECT_EQ(List().selectedItems().first()->row(), 1);
  EXPECT_EQ(Ids()[1], 42);
  EXPECT_EQ(List().item(1, 0)->text(), "九块九包邮 收纳盒");

  // Another column starts descending again; the titles compare as their ANSI bytes, which put
  // Chinese characters in the order of their reading.
  ClickHeader(0);
  EXPECT_EQ(Ids(), (std::vector<int64_t>{560000016603, 560000008834, 43, 42, 560000000564}));
  EXPECT_EQ(List().item(0, 0)->text(), "夏季爆款每日坚果 零食");
}

}  // namespace
}  // namespace ravonde
