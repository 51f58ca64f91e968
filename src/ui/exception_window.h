#pragma once

#include <QDialog>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <functional>

#include "service/crash_report.h"

namespace ravonde {

// The crash window: tells the user that the program will close and shows the report.
class TForm_Exception : public QDialog {
  Q_OBJECT
 public:
  explicit TForm_Exception(QWidget* parent = nullptr);
  void ShowReport(const CrashReport& report);

  QLabel* Label1;
  QLabel* Label2;
  QLabel* Label3;
  QPlainTextEdit* Memo1;
  QPushButton* Button1;
};

// Shows TForm_Exception modally and then ends the program: every event loop stops and the
// process ends at once, so that no closing step of another window runs and nothing is saved.
class QtCrashPresenter : public CrashPresenter {
 public:
  // How the program ends after the window; tests replace it to stay alive.
  std::function<void()> EndProgram;
  QtCrashPresenter();
  void Present(const CrashReport& report) override;
};

// The program's presenter, which ends the program after the window.
QtCrashPresenter& QtCrashes();

}  // namespace ravonde
