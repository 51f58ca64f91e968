#pragma once

#include <QLabel>
#include <QProgressBar>
#include <QStackedWidget>
#include <QTimer>
#include <QVector>
#include <QWebEngineView>
#include <QWidget>
#include <functional>
#include <memory>
#include <string>

#include "base/context.h"
#include "ui/image_ex.h"
#include "ui/pages/page_host.h"

namespace ravonde {

class TAlimama;
class LinkPage;
class ConfigPage;
class OrderPage;
class SearchPage;
class DocumentPage;
class CouponLibraryPage;
class GroupSender;
class SendingView;

// The program's main window: its own title strip, the navigation column of seven pages, the
// earnings row and the pages. Borderless, 1024 x 700. It shows the context's service session.
class TForm_Main : public QWidget, public PageHost {
  Q_OBJECT
 public:
  TForm_Main(const Context& context, TAlimama& alimama, QWidget* parent = nullptr);
  ~TForm_Main() override;

  // Creation steps of the window, then the account's data on the welcome page.
  void FormCreate();
  void initMain();
  // Everything of the signed-in account on the pages and tiles: at creation and after a
  // repeated sign-in, which may bring another account.
  void ShowAccount();
  // The earnings tiles (main_window_earnings.cpp): yesterday's and this month's figures of the
  // account, read at sign-in, and today's two from the orders report every three minutes by
  // Timer1; each is reported to the service.
  void ReloadUserStatus();
  void Timer1Timer();
  // Shows a page of Notebook1 as a click on its navigation icon does.
  void ShowPage(int page) override;
  // Group sending (main_window_sending.cpp): the shared rich content, signed, to every QQ
  // target (sendQQ) and every WeChat target (sendWeixin). Says so when no target is set up.
  // Always false, as callers expect.
  bool SendQQWX(bool sendQQ, bool sendWeixin);
  // The end of a group send in the status area; a send with failed targets also brings up the
  // conversion page's log, where they are named.
  void ShowSendingResult(const std::string& summary, size_t sent, size_t failed);
  // A short outcome in the status area, the whole of it as its tooltip; red for a failure.
  void ShowStatus(const QString& shown, const QString& whole, bool failure) override;
  // The group send of the pages: SendQQWX unless replaced (tests).
  std::function<bool(bool sendQQ, bool sendWeixin)> RunSendQQWX =
      [this](bool sendQQ, bool sendWeixin) { return SendQQWX(sendQQ, sendWeixin); };

  // What the pages ask of the window (main_window_pages.cpp).
  bool PageShown(const QWidget* page) const override;
  ConversionPipeline& Pipeline() override;
  void SetUpdateLabel(int label, const QString& text) override;
  void ShowUpdatePage(bool download) override;
  void SetUpdateProgress(bool visible, int64_t position, int64_t maximum) override;
  void Send(bool sendQQ, bool sendWeixin) override;
  void StepAside() override;
  void ComeBack() override;

  // The platform session ended: sign in again, or close without the question.
  void OnMamaLogouted();
  // Runs the repeated sign-in; replaced by tests. True when an account signed in.
  std::function<bool()> RunReLogin;
  // Saves the settings of the signed-in member when the window closes.
  std::function<void()> SaveSettings;
  // The material library page's reload when the page is opened (the page's own unless replaced).
  std::function<void(const std::string& filter)> reloadTextBox;

  // When set, the window closes without asking.
  bool ForcedClose = false;
  // Busy flags of the coupon library update and the earnings refresh.
  bool GcdBusy = false;
  bool StatusBusy = false;

  // Title strip.
  QWidget* PanelTitle;
  TImageEx* ImageEx5;
  QLabel* Label_version;
  ClickLabel* Label46;
  ClickLabel* Label45;
  TImageEx* ImageEx4;
  TImageEx* ImageEx3;
  // Navigation column: the seven icons in column order, and the status notebook below them.
  QVector<TImageEx*> NavigationIcons;
  TImageEx* ImageEx1;
  TImageEx* ImageEx6;
  TImageEx* ImageEx2;
  TImageEx* ImageEx26;
  TImageEx* ImageEx7;
  TImageEx* ImageEx8;
  TImageEx* ImageEx9;
  // Status area: "Default" and "Download" (the coupon library update's two labels and progress).
  QStackedWidget* NBStatus;
  ClickLabel* Label_sending;  // the last outcome (a group send, an addition), on "Default"
  QLabel* Label_updating;
  QLabel* Label_library;
  QProgressBar* ProgressBar1;
  QVector<QPixmap> ImageList1;  // highlighted icon by page
  QVector<QPixmap> ImageList2;  // normal icon by page
  QVector<QPixmap> ImageList3;  // tab pictures: 2 x tab highlighted, 2 x tab + 1 normal
  // Earnings row.
  QLabel* Label4;
  QLabel* Label6;
  QLabel* Label_Yestoday;
  QLabel* Label_CurMonth;
  // Pages.
  QStackedWidget* Notebook1;
  QWidget* Panel8;
  QLabel* Label11;
  QLabel* Label12;
  QLabel* Label13;
  QWidget* Panel29;
  QLabel* Label48;
  ClickLabel* Label47;
  ClickLabel* Label49;
  TImageEx* ImageEx28;
  QWebEngineView* WebBrowser1;
  TImageEx* ImageEx16;
  TImageEx* ImageEx15;
  QStackedWidget* Notebook2;
  QWebEngineView* WebBrowser2;
  QWebEngineView* WebBrowser3;
  LinkPage* PageLink;
  ConfigPage* PageConfig;
  OrderPage* PageOrder;
  SearchPage* PageSearch;
  DocumentPage* PageDocument;
  CouponLibraryPage* PageGoodCoupon;
  QTimer* Timer1;

 signals:
  // The window has closed; the program ends.
  void Closed();

 protected:
  void paintEvent(QPaintEvent* event) override;
  void closeEvent(QCloseEvent* event) override;

 private:
  void BuildTitleStrip();
  void BuildNavigation();
  void BuildEarnings();
  void BuildWelcomePage(QWidget* page);
  QWebEngineView* ContentBrowser(QWidget* parent, const char* name, const QRect& geometry);

  void NavigationClick(ClickLabel* sender);
  void NavigationEnter(ClickLabel* sender);
  void NavigationLeave(ClickLabel* sender);
  void TabClick(ClickLabel* sender);
  void TabEnter(ClickLabel* sender);
  void TabLeave(ClickLabel* sender);
  TImageEx* TabIcon(int tab) const;

  bool FormCloseQuery();
  void FormClose();

  const Context context_;
  TAlimama& alimama_;
  bool reLoginRunning_ = false;
  // Group sending, made at the first send over the context's devices.
  std::unique_ptr<SendingView> sendingView_;
  std::unique_ptr<GroupSender> sender_;
  // Right ends of the strip's right-aligned labels.
  int label45Right_ = 0;
  int label46Right_ = 0;
};

// The address of a page of the maker's content host for the three welcome-page browsers.
std::string ContentPageAddress(const BuildSettings& settings, int id, const std::string& token);
// "最后登录时间 %s  最后登录IP %s" (ANSI text) for a sign-in time in seconds since 1970 UTC, shown
// at UTC+8; empty for a first sign-in (no time).
std::string LastSignInText(int64_t lastTime, const std::string& lastIp);

}  // namespace ravonde
