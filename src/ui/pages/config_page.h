#pragma once

#include <QWidget>

#include "base/context.h"

namespace ravonde {

class TAlimama;
class TForm_Main;

// The settings page "config" of the main window: the promotion channel, the check boxes and
// speed boxes of the member's settings, and the tiles that open the sending dialogs.
class ConfigPage : public QWidget {
  Q_OBJECT
 public:
  ConfigPage(const Context& context, TAlimama& alimama, TForm_Main& main);

  // Shows the settings of the signed-in member in the controls.
  void ReloadConfig();

 private:
  const Context context_;
  TAlimama& alimama_;
  TForm_Main& main_;
};

}  // namespace ravonde
