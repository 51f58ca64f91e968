#pragma once

#include <QDialog>
#include <QLabel>
#include <QPushButton>
#include <QTimer>
#include <string>

namespace ravonde {

// The small window that counts down to the next timed send, at the top of the screen above
// every other window, with the button that ends the timed sending.
class TForm_Timer : public QDialog {
  Q_OBJECT
 public:
  // pattern: ANSI text with "%d" for the seconds left (see CountdownText).
  TForm_Timer(int seconds, std::string pattern, QWidget* parent = nullptr);

  QLabel* Label1;
  QPushButton* Button1;  // 取消发送
  QTimer* Timer1;
  int remaining;
  // Set when the count reached 0.
  bool ranOut = false;

 protected:
  void showEvent(QShowEvent* event) override;

 private:
  void Timer1Timer();
  void ShowRemaining();

  std::string pattern_;
};

// Counts seconds down in the window; true when the time ran out, false when the user cancelled.
bool Countdown(int seconds, const std::string& pattern, QWidget* parent = nullptr);

}  // namespace ravonde
