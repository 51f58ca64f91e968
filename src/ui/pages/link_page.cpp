#include "ui/pages/link_page.h"

namespace ravonde {

LinkPage::LinkPage(const Context& context, TAlimama& alimama, TForm_Main& main)
    : context_(context), alimama_(alimama), main_(main) {
  setObjectName("link");
}

}  // namespace ravonde
