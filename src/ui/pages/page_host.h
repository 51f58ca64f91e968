#pragma once

#include <QString>
#include <cstdint>

class QWidget;

namespace ravonde {

class ConversionPipeline;

// Pages of Notebook1, by the tags of the navigation icons.
enum NotebookPage : int {
  kPageWelcome = 0,
  kPageSearch = 1,
  kPageDocument = 2,
  kPageOrder = 3,
  kPageLink = 4,
  kPageConfig = 5,
  kPageGoodCoupon = 6,
};

// What a page may ask of the window that holds it (TForm_Main): the pages know the window only
// through this, so that the window may include every page and no page includes the window.
class PageHost {
 public:
  virtual ~PageHost() = default;

  // Shows a page of Notebook1 as a click on its navigation icon does.
  virtual void ShowPage(int page) = 0;
  // True while Notebook1 shows that page.
  virtual bool PageShown(const QWidget* page) const = 0;

  // The conversion page's pipeline, through which the other pages convert and store products.
  virtual ConversionPipeline& Pipeline() = 0;

  // The status area below the navigation column: a short outcome, the whole of it as its
  // tooltip, red for a failure.
  virtual void ShowStatus(const QString& shown, const QString& whole, bool failure) = 0;
  // The coupon library update's place in the status area: its two labels (1 the update's step,
  // 2 the library's state), the "Download" page in place of "Default" while it runs, and its
  // progress bar.
  virtual void SetUpdateLabel(int label, const QString& text) = 0;
  virtual void ShowUpdatePage(bool download) = 0;
  virtual void SetUpdateProgress(bool visible, int64_t position, int64_t maximum) = 0;

  // Sends the shared rich content to the QQ targets and the WeChat targets.
  virtual void Send(bool sendQQ, bool sendWeixin) = 0;

  // Timed sending keeps the window out of the chats' way, its earnings refresh paused, until it
  // comes back.
  virtual void StepAside() = 0;
  virtual void ComeBack() = 0;
};

}  // namespace ravonde
