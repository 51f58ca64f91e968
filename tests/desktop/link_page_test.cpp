// The conversion page driven as the user drives it, against the real service and the platform
// simulator on loopback: the source comes from the X11 clipboard, the result goes back to it.
#include "ui/pages/link_page.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QClipboard>
#include <QMessageBox>
#include <QPushButton>
#include <QTest>
#include <filesystem>
#include <iostream>
#include <memory>
#include <stdexcept>

#include "alimama/alimama.h"
#include "alimama/platform_request.h"
#include "app/session.h"
#include "base/build_settings.h"
#include "base/codepage.h"
#include "base/json.h"
#include "conversion/pipeline.h"
#include "desktop/application.h"
#include "desktop/startup.h"
#include "platform/fake/recording_shell.h"
#include "sending/qq_rich_edit.h"
#include "service/service_channel.h"
#include "service/service_commands.h"
#include "service/service_session.h"
#include "signed_in_window.h"
#include "test_servers.h"
#include "ui/main_window.h"
#include "ui/pages/config_page.h"
#include "ui/pages/result_panel_widget.h"
#include "ui_driver.h"
#include "xclip.h"

namespace ravonde {
namespace {

using testing::Click;
using testing::PumpUntil;
using testing::Script;
using testing::VisibleMessageBox;
using testing::Watchdog;

QByteArray Bytes(const std::string& bytes) {
  return QByteArray(bytes.data(), static_cast<qsizetype>(bytes.size()));
}

// A product of the service's demo catalogue.
struct DemoProduct {
  int64_t id = 0;
  QString title;
};

DemoProduct FirstDemoProduct() {
  std::optional<Json> data = ReadJson(testing::ReadFileBytes(
      (testing::BinaryDir() / "tools/service/demo/catalogue.json").string()));
  if (!data) throw std::runtime_error("the service's catalogue is not there");
  for (const Json& p : data->at("products")) {
    if (p.at("promotable").get<bool>()) {
      return {p.at("id").get<int64_t>(), QString::fromStdString(p.at("title").get<std::string>())};
    }
  }
  throw std::runtime_error("the catalogue has no promotable product");
}

// The main window of a signed-in member, as the program has it after the sign-in, showing the
// conversion page. The member has chosen a promotion site and ad zone.
class LinkPageTest : public ::testing::Test {
 protected:
  static constexpr int32_t kMember = testing::SignedInWindow::kMember;
  // A shop coupon page of the simulator with 88 coupons left.
  static constexpr const char* kActivity = "5c0a0000000000000000000000000001";

  void SetUp() override {
    form_->show();
    form_->ShowPage(kPageLink);
    page_ = form_->PageLink;
    // Paints of the log list while a conversion runs: the log shows during the run.
    page_->ListView1->viewport()->installEventFilter(&paints_);
    paints_.page = page_;
    // The window on the screen before anything happens on it.
    ASSERT_TRUE(PumpUntil([this] { return paints_.all > 0; }, 40000));
  }

  std::string ItemLink(int64_t id) const {
    return "https://" + window_.context().settings.itemHost + "/item.htm?id=" + std::to_string(id);
  }
  std::string CouponPageLink() const {
    return "https://" + window_.context().settings.mobileShopHost +
           "/shop/coupon.htm?activity_id=" + kActivity + "&seller_id=2200000002";
  }

  // Clicks the start button and answers each message box in turn with the button given;
  // the texts of the boxes.
  QStringList Convert(const std::vector<QMessageBox::StandardButton>& answers) {
    QStringList texts;
    Script script;
    for (QMessageBox::StandardButton answer : answers) {
      script.Then(
          "a message box", [] { return VisibleMessageBox() != nullptr; },
          [&texts, answer] {
            QMessageBox* box = VisibleMessageBox();
            // The boxes break lines with CR LF.
            texts << box->text().remove('\r');
            if (QAbstractButton* button = box->button(answer)) {
              Click(button);
            } else {
              ADD_FAILURE() << "no such button on the box " << texts.last().toStdString();
              box->reject();
            }
          });
    }
    script.Start();
    Click(page_->Button1);
    EXPECT_TRUE(PumpUntil([&] { return script.Done() || !script.Failure().empty(); }));
    EXPECT_EQ(script.Failure(), "");
    EXPECT_FALSE(page_->Pipeline().Running());
    return texts;
  }

  QStringList LogLines() const {
    QStringList lines;
    for (int i = 0; i < page_->ListView1->count(); ++i) lines << page_->ListView1->item(i)->text();
    return lines;
  }

  QList<ResultPanelWidget*> Panels() const {
    return page_->ScrollBox1->widget()->findChildren<ResultPanelWidget*>();
  }

  void ExpectControlsEnabled() {
    EXPECT_TRUE(page_->Memo_old->isEnabled());
    EXPECT_TRUE(page_->Button1->isEnabled());
    EXPECT_TRUE(page_->Button2->isEnabled());
  }

  struct PaintCounter : QObject {
    LinkPage* page = nullptr;
    int all = 0;
    int duringRun = 0;
    bool eventFilter(QObject*, QEvent* event) override {
      if (event->type() != QEvent::Paint) return false;
      ++all;
      if (page != nullptr && page->Pipeline().Running()) ++duringRun;
      return false;
    }
  };

  Watchdog watchdog_{300};
  testing::SignedInWindow window_;
  testing::DesktopEnvironment& env_ = window_.env();
  Session& session_ = window_.session();
  RecordingShell& shell_ = window_.shell();
  const Context& context_ = window_.context();
  TForm_Main* form_ = &window_.form();
  LinkPage* page_ = nullptr;
  PaintCounter paints_;
};

TEST_F(LinkPageTest, PastedTextIsConvertedToTheClipboardAndTheLibrary) {
  const DemoProduct product = FirstDemoProduct();
  const std::string source =
      "【今日特价】" + product.title.toStdString() + "【剩余128张】\n领券：" + CouponPageLink() +
      "\n下单：" + ItemLink(product.id) + "\n复制这条信息￥AbCd1234￥，打开【手机淘宝】即可查看";
  {
    std::unique_ptr<QProcess> other = testing::OfferOnClipboard(Bytes(source));
    ASSERT_NE(other, nullptr);
    EXPECT_FALSE(page_->Button1->isEnabled()) << "nothing to convert yet";
    Click(page_->Button2);
  }
  EXPECT_EQ(page_->Memo_old->toPlainText(), QString::fromStdString(source));
  EXPECT_TRUE(page_->Button1->isEnabled());
  EXPECT_TRUE(page_->Button1->isDefault());

  const QStringList boxes = Convert({QMessageBox::No});
  ASSERT_EQ(boxes.size(), 1);
  EXPECT_EQ(boxes[0], QStringLiteral("新内容已经生成并复制到剪贴板。\n\n是否立即发送到QQ和微信？"));
  std::cout << "conversion page screenshot: " << testing::SaveScreenshot(form_, "link_page")
            << "\n";

  // The log, newest first, as the pipeline kept it.
  const QStringList log = LogLines();
  QStringList kept;
  for (const ConverLogEntry& entry : page_->Pipeline().Log().Entries()) {
    kept << QString::fromStdString(AnsiToUtf8Text(entry.message));
  }
  EXPECT_EQ(log, kept);
  ASSERT_GE(log.size(), 10);
  EXPECT_EQ(log.first(), QStringLiteral("转换完成。"));
  EXPECT_EQ(log[1], QStringLiteral("已复制到剪贴板。"));
  EXPECT_EQ(log.last(), QStringLiteral("开始转换……"));
  EXPECT_TRUE(log.contains(QStringLiteral("发现 2 条链接。")));
  EXPECT_TRUE(log.contains(QStringLiteral("优惠券：5元店铺优惠券。")));
  EXPECT_TRUE(log.contains(QStringLiteral("商品：") + product.title + QStringLiteral("。")));
  EXPECT_TRUE(log.contains(QStringLiteral("强制二合一……")));
  EXPECT_GT(paints_.duringRun, 0) << "the log list was not painted while the run went on";

  // The result panels: the coupon's, then the product's, under each other at the top.
  EXPECT_EQ(page_->Notebook4->currentWidget()->objectName(), "out");
  const QList<ResultPanelWidget*> panels = Panels();
  ASSERT_EQ(panels.size(), 2);
  ASSERT_EQ(page_->Pipeline().ResultPanels().size(), 2u);
  for (qsizetype i = 0; i < panels.size(); ++i) {
    EXPECT_EQ(panels[i]->Description(), page_->Pipeline().ResultPanels()[static_cast<size_t>(i)]);
    EXPECT_TRUE(panels[i]->isVisible());
  }
  EXPECT_EQ(panels[0]->objectName(), "CouponPanel");
  EXPECT_EQ(panels[0]->height(), 82);
  EXPECT_EQ(panels[1]->objectName(), "ProductPanel");
  EXPECT_EQ(panels[1]->height(), 60);
  EXPECT_EQ(panels[1]->y(), panels[0]->geometry().bottom() + 1);
  QStringList productLabels;
  for (QLabel* label : panels[1]->findChildren<QLabel*>()) productLabels << label->text();
  EXPECT_TRUE(productLabels.contains(product.title));
  EXPECT_EQ(panels[0]->palette().color(QPalette::Window), QColor(0xF2, 0xEE, 0xFF));
  EXPECT_EQ(panels[1]->palette().color(QPalette::Window), QColor(0xFF, 0xFF, 0xD9));

  // The three payloads, as another program reads them, are the core's to the byte.
  const TQQRichEdit& rich = *session_.QQRichEdit;
  const std::string text = AnsiToUtf8Text(rich.Text);
  EXPECT_EQ(text.find(ItemLink(product.id)), std::string::npos) << text;
  EXPECT_EQ(text.find("￥AbCd1234￥"), std::string::npos) << text;
  EXPECT_EQ(text.find("【剩余128张】"), std::string::npos) << text;
  EXPECT_NE(text.find("【剩余88张】"), std::string::npos) << text;
  ASSERT_TRUE(QApplication::clipboard()->ownsClipboard());
  struct Payload {
    const char* target;
    std::string bytes;
  } payloads[] = {
      {"CF_TEXT", rich.Text + std::string(1, '\0')},
      {"QQ_RichEdit_Format", rich.GetQQFormat()},
      {"HTML Format", rich.GetHtmlFormat()},
  };
  for (const Payload& p : payloads) {
    std::optional<QByteArray> read = testing::ReadTarget(p.target);
    ASSERT_TRUE(read.has_value()) << p.target;
    EXPECT_EQ(*read, Bytes(p.bytes)) << p.target;
  }

  // The product is in the member's library with the HTML of the result.
  MaterialLibrary* library = session_.Member.Library();
  ASSERT_NE(library, nullptr);
  EXPECT_EQ(library->LoadText(product.id), rich.GetHtml());
  bool listed = false;
  for (const TextBoxRow& row : library->ListTexts()) listed |= row.auctionId == product.id;
  EXPECT_TRUE(listed);

  // The source box is emptied, the controls are back but for the start: nothing to convert.
  EXPECT_EQ(page_->Memo_old->toPlainText(), "");
  EXPECT_TRUE(page_->Memo_old->isEnabled());
  EXPECT_TRUE(page_->Button2->isEnabled());
  EXPECT_FALSE(page_->Button1->isEnabled());
}

// With "增强识别" ticked on the settings page, a text of the app's own kind: its share link is
// followed through the share page to the item and converted, the tokens of other forms go.
TEST_F(LinkPageTest, EnhancedRecognitionConvertsASharedText) {
  form_->ShowPage(kPageConfig);
  ASSERT_FALSE(form_->PageConfig->CheckBox11->isChecked());
  testing::ClickCheckBox(form_->PageConfig->CheckBox11);
  ASSERT_TRUE(session_.Member.Settings.EnhancedRecognition);
  form_->ShowPage(kPageLink);

  const std::string share =
      "https://" + window_.context().settings.shareHosts.front() + "/h.Item564";
  const std::string source = "【在售价】164.9元\n【下单链接】" + share +
                             "\n----------\n復制这段描述€AbCdEfGhIjK€后到【手淘】 CZ0001 "
                             "Ab3dEfGhIjK";
  {
    std::unique_ptr<QProcess> other = testing::OfferOnClipboard(Bytes(source));
    ASSERT_NE(other, nullptr);
    Click(page_->Button2);
  }
  ASSERT_EQ(Convert({QMessageBox::No}).size(), 1);
  std::cout << "enhanced recognition screenshot: "
            << testing::SaveScreenshot(form_, "link_page_enhanced") << "\n";

  const QStringList log = LogLines();
  EXPECT_EQ(log.first(), QStringLiteral("转换完成。"));
  EXPECT_TRUE(log.contains(QStringLiteral("剔除符号口令：€AbCdEfGhIjK€")));
  EXPECT_TRUE(log.contains(QStringLiteral("剔除分享码：CZ0001 Ab3dEfGhIjK")));
  EXPECT_TRUE(log.contains(QStringLiteral("识别分享链接 ") + QString::fromStdString(share)));
  const std::string text = AnsiToUtf8Text(session_.QQRichEdit->Text);
  EXPECT_EQ(text.find(share), std::string::npos) << text;
  EXPECT_EQ(text.find("AbCdEfGhIjK"), std::string::npos) << text;
  EXPECT_NE(text.find("【下单链接】http"), std::string::npos) << text;

  // The log as the user opens it after the run.
  page_->Notebook4->setCurrentIndex(0);
  std::cout << "its log: " << testing::SaveScreenshot(form_, "link_page_enhanced_log") << "\n";
}

TEST_F(LinkPageTest, SendQuestionAndAnEmptySource) {
  const DemoProduct product = FirstDemoProduct();
  struct Case {
    std::vector<QMessageBox::StandardButton> answers;
    QStringList after;  // the boxes after the question
  } cases[] = {
      {{QMessageBox::No}, {}},
      // Nothing can be sent yet, and the user is told so.
      {{QMessageBox::Yes, QMessageBox::Ok},
       {QStringLiteral("尚未设置要发送的QQ群或微信聊天，新内容没有发送。")}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.answers.size());
    page_->Memo_old->setPlainText(QString::fromStdString("下单：" + ItemLink(product.id)));
    QStringList boxes = Convert(c.answers);
    ASSERT_EQ(boxes.size(), static_cast<qsizetype>(c.answers.size()));
    EXPECT_EQ(boxes.takeFirst(),
              QStringLiteral("新内容已经生成并复制到剪贴板。\n\n是否立即发送到QQ和微信？"));
    EXPECT_EQ(boxes, c.after);

    // The run emptied the source: nothing to start.
    EXPECT_EQ(page_->Memo_old->toPlainText(), "");
    EXPECT_FALSE(page_->Button1->isEnabled());
  }
  // Blanks alone are nothing to convert.
  page_->Memo_old->setPlainText(" \n\t ");
  EXPECT_FALSE(page_->Button1->isEnabled());
}

TEST_F(LinkPageTest, NoPromotionChannelStopsBeforeARun) {
  session_.Member.Settings.Loc = -1;
  page_->Memo_old->setPlainText(QString::fromStdString(ItemLink(FirstDemoProduct().id)));
  EXPECT_EQ(Convert({QMessageBox::Ok}),
            QStringList{QStringLiteral("您尚未设置推广渠道。\n请访问淘宝联盟网站添加推广位。")});
  EXPECT_EQ(page_->ListView1->count(), 0);
  EXPECT_FALSE(page_->Memo_old->toPlainText().isEmpty());
  ExpectControlsEnabled();
}

TEST_F(LinkPageTest, TextWithoutLinksFails) {
  std::unique_ptr<QProcess> other = testing::OfferOnClipboard("before");
  ASSERT_NE(other, nullptr);
  page_->Memo_old->setPlainText(QStringLiteral("今天没有链接，明天再来【剩余3张】"));
  EXPECT_EQ(Convert({QMessageBox::Ok}),
            QStringList{QStringLiteral("转换失败！优惠券或者商品无效！")});
  EXPECT_EQ(LogLines(),
            (QStringList{QStringLiteral("转换失败。"), QStringLiteral("发现 0 条链接。"),
                         QStringLiteral("正在获取链接……"), QStringLiteral("清理内容。"),
                         QStringLiteral("开始转换……")}));
  EXPECT_EQ(page_->ListView1->item(0)->data(Qt::UserRole).toInt(), kLogFailure);
  EXPECT_EQ(page_->Notebook4->currentWidget()->objectName(), "log");
  // The clipboard is still the other program's, the source the user's.
  EXPECT_FALSE(QApplication::clipboard()->ownsClipboard());
  EXPECT_EQ(testing::ReadTarget("UTF8_STRING"), QByteArray("before"));
  EXPECT_EQ(page_->Memo_old->toPlainText(), QStringLiteral("今天没有链接，明天再来【剩余3张】"));
  ExpectControlsEnabled();
}

TEST_F(LinkPageTest, PlatformFallingSilentMidRunEndsTheRun) {
  const DemoProduct product = FirstDemoProduct();
  // The product resolves over the service; the shop coupon page then never answers.
  env_.Platform().Script("mobile-shop", "/shop/coupon.htm",
                         nlohmann::json::array({{{"status", 200}, {"delayMs", 60000}}}));
  std::unique_ptr<QProcess> other = testing::OfferOnClipboard("before");
  ASSERT_NE(other, nullptr);
  page_->Memo_old->setPlainText(
      QString::fromStdString(ItemLink(product.id) + "\n" + CouponPageLink()));

  EXPECT_EQ(Convert({QMessageBox::Ok}),
            QStringList{QStringLiteral("转换失败！优惠券或者商品无效！")});
  const QStringList log = LogLines();
  ASSERT_GE(log.size(), 3);
  EXPECT_EQ(log[0], QStringLiteral("转换失败。"));
  EXPECT_EQ(log[1], QStringLiteral("优惠券失效。"));
  EXPECT_TRUE(log.contains(QStringLiteral("商品：") + product.title + QStringLiteral("。")));
  EXPECT_GT(paints_.duringRun, 0);
  // The panel of the product made before the silence stays; nothing was copied or stored.
  ASSERT_EQ(Panels().size(), 1);
  EXPECT_EQ(Panels()[0]->objectName(), "ProductPanel");
  EXPECT_FALSE(QApplication::clipboard()->ownsClipboard());
  EXPECT_TRUE(session_.Member.Library()->ListTexts().empty());
  EXPECT_FALSE(page_->Memo_old->toPlainText().isEmpty());
  ExpectControlsEnabled();
  EXPECT_EQ(form_->focusWidget(), page_->Memo_old);
}

}  // namespace
}  // namespace ravonde
