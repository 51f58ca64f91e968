#include "ui/pages/order_page.h"

namespace ravonde {

OrderPage::OrderPage(const Context& context, TAlimama& alimama, TForm_Main& main)
    : context_(context), alimama_(alimama), main_(main) {
  setObjectName("order");
}

void OrderPage::Reset() {}

}  // namespace ravonde
