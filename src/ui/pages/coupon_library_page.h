#pragma once

#include <QUrl>
#include <QVector>
#include <QWebEngineView>
#include <QWidget>
#include <memory>
#include <string>

#include "app/pages/coupon_library_page.h"
#include "base/context.h"
#include "ui/image_ex.h"

namespace ravonde {

class TAlimama;
class PageHost;
class KeywordBox;
class WebPage;

// The coupon library page "goodcoupon" of the main window: the keyword box, the category labels,
// the update label and the cards of the library in a web view, and the daily update shown in the
// main window's status area. Without a coupon library the page shows nothing and does nothing.
class CouponLibraryPage : public QWidget, public CouponFeedView {
  Q_OBJECT
 public:
  CouponLibraryPage(const Context& context, TAlimama& alimama, PageHost& host);
  ~CouponLibraryPage() override;

  // Shows the library from its first row (and updates a library that never was).
  void pInitGcd();
  // The main window's refresh timer: the daily update when it is due.
  void TimerTick();
  // Lets go of the library before a new sign-in replaces it; pInitGcd takes the new one.
  void Detach();

  // Appends the next batch of cards; one batch at a time.
  void loadMoreGC();
  // A navigation of the page: a command of the page, or an address for the default browser.
  void OnGcdNav(const QUrl& url);
  // Starts the download and import unless one runs.
  void updateGC();

  // Controls, by their designer names.
  KeywordBox* Edit3;
  TImageEx* ImageEx18;
  ClickLabel* Label35;
  QVector<ClickLabel*> CategoryLabels;  // Label36 to Label44, tags 0 to 6, 101, 102
  QWebEngineView* WebBrowser4;

  // CouponFeedView: the main window's status area and this page.
  void SetStatusLabel(int label, const std::string& text) override;
  void ShowDownloadPage(bool download) override;
  void SetProgress(bool visible, int64_t position, int64_t maximum) override;
  void Rebuild() override;
  void Updated() override;

 private:
  void BuildBar();
  void BuildBrowser();
  // The library and its feed; nullptr without a library.
  TGoodCoupons* Library();
  CouponFeedSource Source() const;
  // Empties the page, or writes the page's document the first time.
  void ResetDocument();
  // The keyword box shows the words the cards are filtered by, or its prompt.
  void ShowKeywords();
  // The library file cannot be read: true once it was replaced by an empty one on the user's
  // word, false when the user declined or the new file cannot be made.
  bool LibraryDamaged();
  bool OfferFreshLibrary();
  void RunItemCommand(const std::string& command, const QString& argument);
  void ShowInformation(const std::string& text);

  void Label35Click();
  void Label36Click(ClickLabel* sender);
  void ImageEx18Click();

  const Context context_;
  TAlimama& alimama_;
  PageHost& host_;
  TGoodCoupons* library_ = nullptr;
  std::weak_ptr<const void> libraryLife_;
  bool detached_ = false;  // until the next pInitGcd, while a sign-in replaces the library
  std::unique_ptr<TCouponFeed> feed_;
  WebPage* page_;

  enum class Document { kNone, kLoading, kReady };
  Document document_ = Document::kNone;
  // Each rebuild of the page starts a new generation; replies of an older one are dropped.
  int generation_ = 0;
  int batches_ = 0;         // batches asked for in this generation
  bool appending_ = false;  // a batch is on its way into the page
  bool moreAsked_ = false;  // the page asked for more meanwhile
};

}  // namespace ravonde
