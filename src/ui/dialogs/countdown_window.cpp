/*
 * Shows a frameless window that counts seconds down and closes itself at 0. Showing the window
 * starts Timer1, and each tick lowers remaining, redraws the text and either restarts the timer or
 * accepts the dialog. Countdown wraps this in a modal call and reads ranOut, which stays false
 * when the window closes in another way.
 */
#include "ui/dialogs/countdown_window.h"

#include <QApplication>
#include <QScreen>

#include "sending/timed_sending.h"
#include "ui/fonts.h"
#include "ui/named.h"
#include "ui/qt_text.h"

namespace ravonde {

TForm_Timer::TForm_Timer(int seconds, std::string pattern, QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint),
      remaining(seconds),
      pattern_(std::move(pattern)) {
  setObjectName("TForm_Timer");
  setWindowTitle(QStringLiteral("请等待..."));
  setFixedSize(400, 60);
  setAutoFillBackground(true);
  QPalette palette = this->palette();
  palette.setColor(QPalette::Window, QColor(74, 206, 237));
  setPalette(palette);
  setWindowOpacity(200.0 / 255.0);

  Label1 = Named(new QLabel(this), "Label1");
  Label1->setGeometry(10, 2, 294, 56);
  Label1->setWordWrap(true);
  Label1->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
  Label1->setFont(DesignedFont(DesignFont::kHeiTi, 14));
  QPalette white = Label1->palette();
  white.setColor(QPalette::WindowText, Qt::white);
  Label1->setPalette(white);

  Button1 = Named(new QPushButton(QStringLiteral("取消发送"), this), "Button1");
  Button1->setGeometry(312, 17, 80, 26);
  Button1->setAutoDefault(false);
  connect(Button1, &QPushButton::clicked, this, &QDialog::reject);

  Timer1 = Named(new QTimer(this), "Timer1");
  Timer1->setInterval(1000);
  connect(Timer1, &QTimer::timeout, this, &TForm_Timer::Timer1Timer);
  ShowRemaining();
}

// Centres the window along the screen's top edge: on a screen 1920 wide at x 0, the 400 wide
// window goes to (1920 - 400) / 2 = 760. A repeated show leaves a running timer alone, so the
// current second is not begun again.
void TForm_Timer::showEvent(QShowEvent* event) {
  QDialog::showEvent(event);
  if (QScreen* screen = this->screen()) {
    const QRect area = screen->geometry();
    move(area.x() + (area.width() - width()) / 2, area.y());
  }
  activateWindow();
  // The count starts as the window appears, whether or not a window manager hands it the focus.
  if (!Timer1->isActive()) Timer1->start();
}

void TForm_Timer::ShowRemaining() {
  Label1->setText(FromAnsi(CountdownText(pattern_, remaining)));
}

// The timer is stopped first so that processEvents() below cannot bring in another tick. That call
// lets the new number be painted and a waiting click on Button1 take effect before the count is
// judged. From 3 the label shows 3, 2, 1 and 0, and the window closes on the third tick.
void TForm_Timer::Timer1Timer() {
  Timer1->stop();
  raise();
  --remaining;
  ShowRemaining();
  QApplication::processEvents();
  if (!isVisible()) return;  // cancelled meanwhile
  if (remaining != 0) {
    Timer1->start();
    return;
  }
  ranOut = true;
  accept();
}

bool Countdown(int seconds, const std::string& pattern, QWidget* parent) {
  TForm_Timer window(seconds, pattern, parent);
  window.exec();
  return window.ranOut;
}

}  // namespace ravonde
