#include "ui/pages/config_page.h"

namespace ravonde {

ConfigPage::ConfigPage(const Context& context, TAlimama& alimama, TForm_Main& main)
    : context_(context), alimama_(alimama), main_(main) {
  setObjectName("config");
}

void ConfigPage::ReloadConfig() {}

}  // namespace ravonde
