// What the main window does for its pages (PageHost).
#include <algorithm>

#include "ui/main_window.h"
#include "ui/pages/link_page.h"

namespace ravonde {

// Carries out the pages' requests on the window's own widgets, the link page's pipeline and the
// replaceable group send.
bool TForm_Main::PageShown(const QWidget* page) const {
  return Notebook1->currentWidget() == page;
}

ConversionPipeline& TForm_Main::Pipeline() {
  return PageLink->Pipeline();
}

void TForm_Main::SetUpdateLabel(int label, const QString& text) {
  (label == 1 ? Label_updating : Label_library)->setText(text);
}

void TForm_Main::ShowUpdatePage(bool download) {
  NBStatus->setCurrentIndex(download ? 1 : 0);
}

void TForm_Main::SetUpdateProgress(bool visible, int64_t position, int64_t maximum) {
  ProgressBar1->setVisible(visible);
  // QProgressBar counts in int, so larger numbers are capped, not scaled: 3,000,000,000 becomes
  // 2,147,483,647. The maximum goes first because a value outside the range is ignored.
  ProgressBar1->setMaximum(static_cast<int>(std::min<int64_t>(maximum, INT32_MAX)));
  ProgressBar1->setValue(static_cast<int>(std::min<int64_t>(position, INT32_MAX)));
}

void TForm_Main::Send(bool sendQQ, bool sendWeixin) {
  // Calling an empty std::function would throw.
  if (RunSendQQWX) RunSendQQWX(sendQQ, sendWeixin);
}

void TForm_Main::StepAside() {
  hide();
  Timer1->stop();
}

void TForm_Main::ComeBack() {
  // Starts a full interval anew, so no tick is due immediately on return.
  Timer1->start();
  show();
}

}  // namespace ravonde
