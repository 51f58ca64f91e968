#pragma once

#include <QWidget>

#include "base/context.h"

namespace ravonde {

class TAlimama;
class TForm_Main;

// The conversion page "link" of the main window: the source box, the start and paste buttons,
// the log list and the result panels, over the conversion pipeline of the core.
class LinkPage : public QWidget {
  Q_OBJECT
 public:
  LinkPage(const Context& context, TAlimama& alimama, TForm_Main& main);

 private:
  const Context context_;
  TAlimama& alimama_;
  TForm_Main& main_;
};

}  // namespace ravonde
