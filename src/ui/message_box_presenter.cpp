#include "ui/message_box_presenter.h"
#include "ui/qt_dispatcher.h"

#include <QApplication>
#include <QFontMetrics>
#include <QGridLayout>
#include <QMessageBox>
#include <QPushButton>
#include <QSpacerItem>

#include "base/ui_dispatcher.h"
#include "ui/qt_text.h"

namespace ravonde {
namespace {

// Room for the title bar's icon and buttons beside the caption.
constexpr int kTitleBarButtons = 140;

QMessageBox::Icon IconOf(MessageKind kind) {
  switch (kind) {
    case kMessageWarning:
      return QMessageBox::Warning;
    case kMessageError:
      return QMessageBox::Critical;
    case kMessageInformation:
      return QMessageBox::Information;
    case kMessageQuestion:
      return QMessageBox::Question;
    case kMessagePlain:
      break;
  }
  return QMessageBox::NoIcon;
}

int Show(const std::string& text, MessageKind kind, unsigned buttons, const std::string& caption) {
  QMessageBox box(IconOf(kind), FromAnsi(caption), FromAnsi(text), QMessageBox::NoButton,
                  QApplication::activeWindow());
  box.setObjectName("MessageBox");
  box.setWindowModality(Qt::ApplicationModal);
  // A box sizes itself to its text; a longer caption would be cut in the title bar, whose
  // buttons take room too.
  if (auto* grid = qobject_cast<QGridLayout*>(box.layout())) {
    const int captionWidth = QFontMetrics(QApplication::font("QMdiSubWindowTitleBar"))
                                 .horizontalAdvance(FromAnsi(caption)) +
                             kTitleBarButtons;
    grid->addItem(new QSpacerItem(captionWidth, 0, QSizePolicy::Minimum, QSizePolicy::Minimum),
                  grid->rowCount(), 0, 1, grid->columnCount());
  }
  struct Choice {
    unsigned flag;
    QMessageBox::StandardButton button;
    int id;
  };
  const Choice choices[] = {{kButtonYes, QMessageBox::Yes, kIdYes},
                            {kButtonNo, QMessageBox::No, kIdNo},
                            {kButtonOk, QMessageBox::Ok, kIdOk},
                            {kButtonCancel, QMessageBox::Cancel, kIdCancel}};
  QMessageBox::StandardButtons set;
  for (const Choice& choice : choices) {
    if (buttons & choice.flag) set |= choice.button;
  }
  if (!set) set = QMessageBox::Ok;
  box.setStandardButtons(set);
  // The first button of the layout is the default, as on the platform's own boxes.
  for (const Choice& choice : choices) {
    if (set & choice.button) {
      box.setDefaultButton(choice.button);
      break;
    }
  }
  auto pressed = static_cast<QMessageBox::StandardButton>(box.exec());
  for (const Choice& choice : choices) {
    if (pressed == choice.button) return choice.id;
  }
  // Closed without a button: the escape button's answer.
  if (set & QMessageBox::Cancel) return kIdCancel;
  if (set & QMessageBox::No) return kIdNo;
  return kIdOk;
}

}  // namespace

int QtMessageBoxPresenter::Present(const std::string& text, MessageKind kind, unsigned buttons,
                                   const std::string& caption) {
  int result = kIdOk;
  QtDispatcher().RunBlocking([&] { result = Show(text, kind, buttons, caption); });
  return result;
}

QtMessageBoxPresenter& QtMessageBoxes() {
  static QtMessageBoxPresenter presenter;
  return presenter;
}

}  // namespace ravonde
