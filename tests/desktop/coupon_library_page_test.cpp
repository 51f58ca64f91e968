// The coupon library page driven as the user drives it: the simulator's export is downloaded and
// imported by the page's own update, the cards come into the real web view as it scrolls, and
// the cards' commands reach the conversion page and the material library.
#include "ui/pages/coupon_library_page.h"
#include "platform/folders.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QTableWidget>
#include <QTest>
#include <QTimer>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <functional>
#include <set>
#include <string>
#include <vector>

#include "app/pages/coupon_library_page.h"
#include "app/session.h"
#include "base/codepage.h"
#include "conversion/pipeline.h"
#include "signed_in_window.h"
#include "store/good_coupons.h"
#include "store/material_library.h"
#include "ui/pages/document_page.h"
#include "ui/pages/keyword_box.h"
#include "ui/pages/link_page.h"
#include "ui_driver.h"

namespace ravonde {
namespace {

using testing::Click;
using testing::DesktopEnvironment;
using testing::PumpUntil;
using testing::RunJavaScript;
using testing::Script;
using testing::SignedInWindow;
using testing::TypeText;
using testing::VisibleMessageBox;
using testing::Watchdog;

// 46 spreadsheet rows with the generator's edge cases: the fifth repeats an id, 45 are stored.
constexpr int kExportRows = 46;
constexpr int kLibraryRows = 45;

// A window whose never updated coupon library imports the simulator's export at once.
class CouponLibraryPageTest : public ::testing::Test {
 protected:
  void Open(const std::function<void(DesktopEnvironment&)>& prepare = nullptr) {
    SignedInWindow::Options options;
    options.couponLibrary = true;
    options.beforeWindow = [prepare](DesktopEnvironment& env) {
      env.Platform().Scenario("coupon-export", {{"rows", kExportRows}, {"seed", 20240601}});
      if (prepare) prepare(env);
    };
    window_ = std::make_unique<SignedInWindow>(options);
    window_->ShowPage(kPageGoodCoupon);
    page_ = window_->form().PageGoodCoupon;
  }

  QWebEnginePage* WebPage() { return page_->WebBrowser4->page(); }

  int Cards() {
    return RunJavaScript(WebPage(), "document.querySelectorAll('.itemDiv').length").toInt();
  }
  bool CardsBecome(int count, int timeoutMs = 30000) {
    return PumpUntil([&] { return Cards() == count; }, timeoutMs);
  }
  // The cards' product ids, in page order.
  std::vector<int64_t> ShownIds() {
    QVariantList ids = RunJavaScript(WebPage(),
                                     "Array.from(document.querySelectorAll('.itemBtn'))"
                                     ".filter((b,i)=>i%2==0).map(b=>b.getAttribute('onclick')"
                                     ".match(/link\\/(\\d+)/)[1])")
                           .toList();
    std::vector<int64_t> result;
    for (const QVariant& id : ids) result.push_back(id.toString().toLongLong());
    return result;
  }
  // Puts a mark into the page that only a rebuild of the page removes.
  void MarkPage() {
    RunJavaScript(WebPage(),
                  "document.body.insertAdjacentHTML('beforeend','<i id=\"old\"></i>');1");
  }
  bool Rebuilt() {
    return !RunJavaScript(WebPage(), "document.getElementById('old') !== null").toBool();
  }
  // Runs a page command as the page's own script does.
  void Navigate(const QString& url) {
    RunJavaScript(WebPage(), QString("location='%1'; 1").arg(url));
  }
  // Scrolls the view to its end, as the wheel does.
  void ScrollToEnd() {
    RunJavaScript(WebPage(), "window.scrollTo(0, document.scrollingElement.scrollHeight); 1");
  }
  // The first ids of the library's rows for a category or keywords, read by a second library
  // object on the same file.
  std::vector<int64_t> LibraryIds(const std::function<void(TGoodCoupons&)>& query, size_t most) {
    TGoodCoupons library(window_->context(), SignedInWindow::kMember,
                         ProgramFolder(window_->context().settings) + "Data/");
    query(library);
    std::vector<int64_t> ids;
    for (library.First(); !library.Eof() && ids.size() < most; library.Next()) {
      TGoodCoupon coupon;
      library.ReadCurrent(coupon);
      ids.push_back(coupon.id);
    }
    return ids;
  }
  // Waits for the first import to complete and its first batch to show.
  void WaitForLibrary() {
    ASSERT_TRUE(PumpUntil(
        [&] {
          return page_->Label35->text().startsWith(QStringLiteral("更新：20")) && Cards() == 20;
        },
        60000))
        << page_->Label35->text().toStdString() << " with cards: " << Cards();
  }

  Watchdog watchdog_{240};
  std::unique_ptr<SignedInWindow> window_;
  CouponLibraryPage* page_ = nullptr;
};

TEST_F(CouponLibraryPageTest, CardsComeTwentyAtATimeAsTheViewScrollsAndHoldNoMarkup) {
  Open();
  WaitForLibrary();
  EXPECT_TRUE(page_->Label35->text().startsWith(QStringLiteral("更新：20")))
      << page_->Label35->text().toStdString();
  EXPECT_EQ(window_->form().NBStatus->currentIndex(), 0);
  EXPECT_EQ(ShownIds(), LibraryIds([](TGoodCoupons& l) { l.Search(""); }, 20));

  // The fourth row's title, picture and link carry markup and script: they show as text.
  EXPECT_EQ(
      RunJavaScript(WebPage(), "document.querySelectorAll('body script, body b').length").toInt(),
      0);
  EXPECT_TRUE(RunJavaScript(WebPage(),
                            "Array.from(document.querySelectorAll('.itemTitle a')).some(a => "
                            "a.textContent.startsWith(\"<script>alert('x')</script>&amp; <b>\"))")
                  .toBool());
  EXPECT_EQ(RunJavaScript(WebPage(),
                          "Array.from(document.querySelectorAll('.itemTitle a'))"
                          ".filter(a => a.getAttribute('href').indexOf('javascript') >= 0).length")
                .toInt(),
            0);
  testing::SaveScreenshot(&window_->form(), "coupon_library_page");

  ScrollToEnd();
  ASSERT_TRUE(CardsBecome(40));
  ScrollToEnd();
  ASSERT_TRUE(CardsBecome(kLibraryRows));
  // The end of the library: scrolling asks for more, and nothing comes.
  ScrollToEnd();
  QTest::qWait(1500);
  EXPECT_EQ(Cards(), kLibraryRows);
  EXPECT_EQ(ShownIds(), LibraryIds([](TGoodCoupons& l) { l.Search(""); }, 100));
}

TEST_F(CouponLibraryPageTest, CategoriesAndKeywordsShowTheLibrarysSearch) {
  Open();
  WaitForLibrary();
  ASSERT_EQ(page_->CategoryLabels.size(), 9);
  std::set<std::vector<int64_t>> distinct;
  for (ClickLabel* label : page_->CategoryLabels) {
    const std::vector<int64_t> expected =
        LibraryIds([&](TGoodCoupons& l) { ApplyCouponCategory(l, label->Tag); }, 20);
    MarkPage();
    Click(label);
    ASSERT_TRUE(PumpUntil([&] { return Rebuilt() && ShownIds() == expected; }, 15000))
        << label->text().toStdString() << ": " << ShownIds().size() << " cards";
    distinct.insert(expected);
  }
  // The categories are told apart by the page, not all one list.
  EXPECT_GE(distinct.size(), 6u);

  // The labels turn blue under the mouse and take the page's colour again.
  testing::Hover(page_->CategoryLabels[3]);
  EXPECT_TRUE(page_->CategoryLabels[3]->styleSheet().contains("blue"));
  testing::Unhover(page_->CategoryLabels[3]);
  EXPECT_TRUE(page_->CategoryLabels[3]->styleSheet().contains("104, 107, 106"));

  // A keyword with Enter, two keywords with the search icon.
  page_->Edit3->clear();
  TypeText(page_->Edit3, QStringLiteral("零食"));
  std::vector<int64_t> expected = LibraryIds([](TGoodCoupons& l) { l.Search(Ansi("零食")); }, 20);
  ASSERT_FALSE(expected.empty());
  MarkPage();
  QTest::keyClick(page_->Edit3, Qt::Key_Return);
  ASSERT_TRUE(PumpUntil([&] { return Rebuilt() && ShownIds() == expected; }, 15000));

  page_->Edit3->clear();
  TypeText(page_->Edit3, QStringLiteral("  耳机 坚果 "));
  expected = LibraryIds([](TGoodCoupons& l) { l.Search(Ansi("耳机 坚果")); }, 20);
  ASSERT_FALSE(expected.empty());
  MarkPage();
  Click(page_->ImageEx18);
  ASSERT_TRUE(PumpUntil([&] { return Rebuilt() && ShownIds() == expected; }, 15000));

  // Blanks only: the error box, and the box gets the focus; the page stays.
  page_->Edit3->setText("   ");
  page_->ImageEx18->setFocus();
  QString text;
  Script script;
  script.Then(
      "the error box", [] { return VisibleMessageBox() != nullptr; },
      [&] {
        text = VisibleMessageBox()->text();
        Click(VisibleMessageBox()->button(QMessageBox::Ok));
      });
  MarkPage();
  ASSERT_EQ(script.Run([&] { Click(page_->ImageEx18); }), "");
  EXPECT_EQ(text, QStringLiteral("请输入关键词。"));
  EXPECT_EQ(page_->Edit3->window()->focusWidget(), page_->Edit3);
  EXPECT_FALSE(Rebuilt());
}

// Every way the cards are made again: the box shows the words the cards are filtered by.
TEST_F(CouponLibraryPageTest, KeywordBoxAndCardsAgreeAfterEveryReload) {
  Open();
  WaitForLibrary();
  TForm_Main& form = window_->form();
  const auto updateNow = [&] {
    Script script;
    script.Then(
        "the question", [] { return VisibleMessageBox() != nullptr; },
        [&] { Click(VisibleMessageBox()->button(QMessageBox::Yes)); });
    MarkPage();
    EXPECT_EQ(script.Run([&] { Click(page_->Label35); }), "");
    EXPECT_TRUE(PumpUntil([&] { return form.NBStatus->currentIndex() == 0 && Rebuilt(); }, 60000));
  };
  const std::vector<int64_t> all = LibraryIds([](TGoodCoupons& l) { l.Search(""); }, 20);
  const std::vector<int64_t> snacks =
      LibraryIds([](TGoodCoupons& l) { l.Search(Ansi("零食")); }, 20);
  ASSERT_FALSE(snacks.empty());
  ASSERT_NE(snacks, all);

  page_->Edit3->clear();
  TypeText(page_->Edit3, QStringLiteral("零食"));
  QTest::keyClick(page_->Edit3, Qt::Key_Return);
  ASSERT_TRUE(PumpUntil([&] { return ShownIds() == snacks; }, 15000));
  page_->WebBrowser4->setFocus();

  // An import keeps the word and its cards.
  updateNow();
  ASSERT_TRUE(PumpUntil([&] { return ShownIds() == snacks; }, 15000))
      << ShownIds().size() << " cards";
  EXPECT_EQ(page_->Edit3->text(), QStringLiteral("零食"));

  // A category replaces the word, and an import keeps the category.
  ClickLabel* food = page_->CategoryLabels[5];
  const std::vector<int64_t> category =
      LibraryIds([&](TGoodCoupons& l) { ApplyCouponCategory(l, food->Tag); }, 20);
  Click(food);
  ASSERT_TRUE(PumpUntil([&] { return ShownIds() == category; }, 15000));
  EXPECT_EQ(page_->Edit3->text(), KeywordBox::Prompt());
  updateNow();
  ASSERT_TRUE(PumpUntil([&] { return ShownIds() == category; }, 15000));
  EXPECT_EQ(page_->Edit3->text(), KeywordBox::Prompt());

  // A new sign-in brings a new library with all its rows, and the word goes with the old one.
  page_->Edit3->clear();
  TypeText(page_->Edit3, QStringLiteral("零食"));
  QTest::keyClick(page_->Edit3, Qt::Key_Return);
  ASSERT_TRUE(PumpUntil([&] { return ShownIds() == snacks; }, 15000));
  Session& session = window_->session();
  form.RunReLogin = [&] {
    session.GoodCoupons =
        std::make_unique<TGoodCoupons>(window_->context(), SignedInWindow::kMember,
                                       ProgramFolder(window_->context().settings) + "Data/");
    return true;
  };
  MarkPage();
  form.OnMamaLogouted();
  ASSERT_TRUE(PumpUntil([&] { return Rebuilt() && ShownIds() == all; }, 15000))
      << ShownIds().size() << " cards";
  EXPECT_EQ(page_->Edit3->text(), KeywordBox::Prompt());
}

TEST_F(CouponLibraryPageTest, CardCommandsReachTheConversionPageAndTheMaterialLibrary) {
  Open();
  WaitForLibrary();
  TForm_Main& form = window_->form();
  const std::vector<int64_t> ids = ShownIds();
  TGoodCoupons library(window_->context(), SignedInWindow::kMember,
                       ProgramFolder(window_->context().settings) + "Data/");
  TGoodCoupon first, second;
  library.GetById(ids[0], first);
  library.GetById(ids[1], second);

  // "转换链接" of the first card: its text in the source box, ready for the quick conversion.
  RunJavaScript(WebPage(), "document.querySelectorAll('.itemBtn')[0].click(); 1");
  ASSERT_TRUE(PumpUntil([&] { return form.Notebook1->currentIndex() == kPageLink; }, 15000));
  const QString source = form.PageLink->Memo_old->toPlainText();
  EXPECT_TRUE(source.contains(QString::fromStdString(AnsiToUtf8Text(first.title))))
      << source.toStdString() << "\n"
      << AnsiToUtf8Text(first.title) << " " << first.id;
  EXPECT_TRUE(source.contains(QString::fromStdString(first.URL))) << source.toStdString();
  EXPECT_TRUE(form.PageLink->Pipeline().QuickMode);
  EXPECT_EQ(form.PageLink->Pipeline().QuickAuction.id, first.id);

  // "加入素材库" of the second card: converted at once into the material library, and the
  // coupon library page shows again.
  window_->ShowPage(kPageGoodCoupon);
  MaterialLibrary& materials = *window_->session().Member.Library();
  EXPECT_EQ(materials.LoadText(second.id), "");
  RunJavaScript(WebPage(), "document.querySelectorAll('.itemBtn')[3].click(); 1");
  ASSERT_TRUE(PumpUntil([&] { return materials.LoadText(second.id) != ""; }, 30000));
  EXPECT_TRUE(PumpUntil([&] { return form.Notebook1->currentIndex() == kPageGoodCoupon; }, 5000));

  // The card's commission is on the price after coupon, the library's on the price (its header's
  // tooltip says so): each figure is its own product's.
  const QStringList card =
      RunJavaScript(WebPage(),
                    "Array.from(document.querySelectorAll('.itemDiv')[1]"
                    ".querySelectorAll('.itemPrice')[1].children).map(d => d.textContent)")
          .toStringList();
  const auto yuan = [](Currency amount) {
    return QString::number(std::round(amount.ToDouble() * 100) / 100, 'f', 2);
  };
  ASSERT_GT(second.couponPrice.ToDouble(), 0);
  EXPECT_EQ(card,
            (QStringList{QStringLiteral("佣"),
                         yuan(Currency::FromDouble((second.price - second.couponPrice).ToDouble() *
                                                   second.rate.ToDouble() / 100)) +
                             QStringLiteral("￥"),
                         yuan(second.price - second.couponPrice) + QStringLiteral("×") +
                             QString::number(second.rate.ToDouble(), 'f', 1) + "%"}));
  window_->ShowPage(kPageDocument);
  QTableWidget& lines = *form.PageDocument->ListView4;
  ASSERT_TRUE(PumpUntil([&] { return lines.rowCount() == 1; }, 5000));
  EXPECT_EQ(lines.horizontalHeaderItem(1)->text(), QStringLiteral("佣金"));
  EXPECT_EQ(lines.horizontalHeaderItem(1)->toolTip(),
            QStringLiteral("商品售价×佣金比率，未扣除优惠券"));
  EXPECT_EQ(lines.item(0, 1)->text(),
            yuan(Currency::FromDouble(second.price.ToDouble() * second.rate.ToDouble() / 100)));
  window_->ShowPage(kPageGoodCoupon);

  // A card title opens in the default browser; the page itself stays.
  RunJavaScript(WebPage(), "document.querySelectorAll('.itemTitle a')[0].click(); 1");
  ASSERT_TRUE(PumpUntil([&] { return !window_->shell().opened.empty(); }, 10000));
  EXPECT_EQ(window_->shell().opened.front(), first.URL);
  QTest::qWait(500);
  EXPECT_EQ(Cards(), 20);

  // An unknown command, and a product the library does not hold.
  QStringList texts;
  Script script;
  for (const char* url : {"kavelo://bogus/12", "kavelo://add/1", "kavelo://link/x"}) {
    script.Then(
        url, [] { return VisibleMessageBox() != nullptr; },
        [&] {
          texts << VisibleMessageBox()->text();
          Click(VisibleMessageBox()->button(QMessageBox::Ok));
        });
  }
  script.Start();
  for (const char* url : {"kavelo://bogus/12", "kavelo://add/1", "kavelo://link/x"}) {
    const int before = texts.size();
    Navigate(url);
    ASSERT_TRUE(
        PumpUntil([&] { return texts.size() > before && VisibleMessageBox() == nullptr; }, 15000))
        << url;
  }
  EXPECT_EQ(texts, (QStringList{QStringLiteral("未知指令：bogus"),
                                QStringLiteral("好单库中没有这个商品。"),
                                QStringLiteral("好单库中没有这个商品。")}));
  EXPECT_EQ(form.Notebook1->currentIndex(), kPageGoodCoupon);
  EXPECT_EQ(Cards(), 20);
}

TEST_F(CouponLibraryPageTest, ManualUpdateShowsItsProgressAndAFailedOneLeavesThePageAsItWas) {
  Open();
  WaitForLibrary();
  TForm_Main& form = window_->form();
  testing::PlatformSim& platform = window_->env().Platform();
  // A larger export, slow enough to be watched.
  platform.Scenario("coupon-export", {{"rows", 300}, {"seed", 7}});
  platform.Scenario("export-throttle", {{"bytesPerSecond", 60000}});

  // What the status area shows at each step.
  QStringList downloadSteps;
  QObject::connect(form.NBStatus, &QStackedWidget::currentChanged, page_, [&](int index) {
    if (index == 1) {
      downloadSteps << form.Label_updating->text() + "|" + form.Label_library->text();
    }
  });
  std::set<QString> importSteps;
  QObject::connect(form.ProgressBar1, &QProgressBar::valueChanged, page_, [&](int) {
    if (!form.ProgressBar1->isVisibleTo(form.NBStatus)) return;
    importSteps.insert(form.Label_updating->text() +
                       (form.NBStatus->currentIndex() == 1 ? "|download" : "|default"));
  });

  const QString question =
      QStringLiteral("好单库会在适当的时间自动更新。\r\n\r\n是否立即手工更新？");
  QStringList texts;
  Script script;
  script.Then(
      "the question", [] { return VisibleMessageBox() != nullptr; },
      [&] {
        texts << VisibleMessageBox()->windowTitle() + ":" + VisibleMessageBox()->text();
        Click(VisibleMessageBox()->button(QMessageBox::Yes));
      });
  script.Then(
      "the download shows", [&] { return form.NBStatus->currentIndex() == 1; },
      [&] { QTimer::singleShot(0, page_->Label35, [this] { Click(page_->Label35); }); });
  script.Then(
      "the notice while updating", [] { return VisibleMessageBox() != nullptr; },
      [&] {
        texts << VisibleMessageBox()->text();
        Click(VisibleMessageBox()->button(QMessageBox::Ok));
      });
  MarkPage();
  ASSERT_EQ(script.Run([&] { Click(page_->Label35); }), "");
  EXPECT_EQ(texts, (QStringList{QStringLiteral("好单库:") + question,
                                QStringLiteral("好单库正在更新，请耐心等待。")}));
  ASSERT_TRUE(PumpUntil([&] { return form.NBStatus->currentIndex() == 0 && Rebuilt(); }, 60000));
  EXPECT_EQ(downloadSteps, QStringList{QStringLiteral("正在下载|好单库…")});
  EXPECT_EQ(importSteps, std::set<QString>{QStringLiteral("正在导入|download")});
  EXPECT_EQ(form.Label_library->text(), "100.0%");
  // The end of the update is said in the status area, which shows on every page.
  EXPECT_EQ(form.Label_sending->text(),
            QStringLiteral("好单库已更新\n") + page_->Label35->text().mid(3));
  EXPECT_TRUE(page_->Label35->text().startsWith(QStringLiteral("更新：20")));
  EXPECT_EQ(form.ProgressBar1->value(), 300);
  EXPECT_EQ(form.ProgressBar1->maximum(), 300);
  const std::vector<int64_t> updated = LibraryIds([](TGoodCoupons& l) { l.Search(""); }, 100);
  EXPECT_EQ(updated.size(), 100u);
  ASSERT_TRUE(PumpUntil(
      [&] { return ShownIds() == std::vector<int64_t>(updated.begin(), updated.begin() + 20); },
      15000));

  // A download that keeps failing: the error box, and the library, the page and the status
  // area as they were; the next update may be asked for at once.
  ScrollToEnd();
  ASSERT_TRUE(CardsBecome(40));
  const QString label = page_->Label35->text();
  platform.Scenario("export-failing", {{"start", 0}, {"times", -1}});
  texts.clear();
  Script failing;
  failing.Then(
      "the question", [] { return VisibleMessageBox() != nullptr; },
      [&] { Click(VisibleMessageBox()->button(QMessageBox::Yes)); });
  failing.Then(
      "the error box", [] { return VisibleMessageBox() != nullptr; },
      [&] {
        texts << VisibleMessageBox()->text();
        Click(VisibleMessageBox()->button(QMessageBox::Ok));
      });
  failing.Then(
      "no box", [] { return VisibleMessageBox() == nullptr; },
      [&] { QTimer::singleShot(0, page_->Label35, [this] { Click(page_->Label35); }); });
  failing.Then(
      "the question again", [] { return VisibleMessageBox() != nullptr; },
      [&] {
        texts << VisibleMessageBox()->text();
        Click(VisibleMessageBox()->button(QMessageBox::No));
      });
  ASSERT_EQ(failing.Run([&] { Click(page_->Label35); }), "");
  ASSERT_EQ(texts.size(), 2);
  EXPECT_TRUE(texts[0].startsWith(QStringLiteral("更新好单库时发生"))) << texts[0].toStdString();
  EXPECT_EQ(texts[1], question);
  EXPECT_EQ(form.NBStatus->currentIndex(), 0);
  EXPECT_EQ(page_->Label35->text(), label);
  EXPECT_EQ(Cards(), 40);
  EXPECT_EQ(LibraryIds([](TGoodCoupons& l) { l.Search(""); }, 100), updated);
}

TEST_F(CouponLibraryPageTest, DamagedLibraryFileIsReplacedOnTheUsersWord) {
  const std::string garbage(4096, 'x');
  std::filesystem::path damaged;
  // Each answer to the offer: its text.
  auto answer = [](QMessageBox::StandardButton button, QString& text) {
    auto script = std::make_unique<Script>();
    script->Then(
        "the offer", [] { return VisibleMessageBox() != nullptr; },
        [&text, button] {
          text = VisibleMessageBox()->text();
          Click(VisibleMessageBox()->button(button));
        });
    return script;
  };

  // Declined at start: nothing is imported and the file stays as it is.
  QString offer;
  auto decline = answer(QMessageBox::No, offer);
  ASSERT_EQ(decline->Run([&] {
    Open([&](DesktopEnvironment& env) {
      damaged = env.ProgramDir() / "Data" / (std::to_string(SignedInWindow::kMember) + ".cdb");
      std::ofstream(damaged, std::ios::binary) << garbage;
    });
  }),
            "");
  EXPECT_TRUE(offer.startsWith(QStringLiteral("好单库文件无法读取，可能已损坏：")))
      << offer.toStdString();
  EXPECT_EQ(page_->Label35->text(), QStringLiteral("更新：从未"));
  EXPECT_EQ(window_->form().NBStatus->currentIndex(), 0);
  EXPECT_EQ(Cards(), 0);
  EXPECT_TRUE(window_->env().Platform().Requests("publisher", "/coupon/qq/export.json").empty());

  // The update label asks again; the damaged file makes room for a fresh library.
  QString again;
  auto accept = answer(QMessageBox::Yes, again);
  ASSERT_EQ(accept->Run([&] { Click(page_->Label35); }), "");
  EXPECT_EQ(again, offer);
  WaitForLibrary();
  std::ifstream kept(damaged.string() + ".bad", std::ios::binary);
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(kept), {}), garbage);
}

}  // namespace
}  // namespace ravonde
