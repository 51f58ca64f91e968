/*
 * Shows a crash report in a fixed-size modal window and then ends the process. Present hands the
 * window's whole life to the UI dispatcher, from building it to closing it, and calls EndProgram
 * only after that, so the user can read the report first. QtCrashes gives the one shared
 * presenter, made on its first call.
 */
#include "ui/exception_window.h"
#include "ui/qt_dispatcher.h"

#include <QApplication>
#include <QFrame>
#include <cstdio>
#include <cstdlib>

#include "base/ui_dispatcher.h"
#include "ui/qt_text.h"
#include "ui/window_frame.h"

namespace ravonde {

TForm_Exception::TForm_Exception(QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                          Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint |
                          Qt::WindowStaysOnTopHint) {
  setObjectName("TForm_Exception");
  setWindowTitle(QStringLiteral("发生异常"));
  setFixedSize(433, 246);

  Label1 = new QLabel(
      QStringLiteral(
          "很抱歉，Ravonde发生异常，即将被关闭。相关错误信息已反馈给我们，以便尽快修复此问题。"),
      this);
  Label1->setObjectName("Label1");
  Label1->setWordWrap(true);
  Label1->setGeometry(8, 8, 417, 36);

  Label2 = new QLabel(QStringLiteral("请您重新开启Ravonde，对此我们深表遗憾。"), this);
  Label2->setObjectName("Label2");
  Label2->setGeometry(8, 48, 417, 18);

  auto* line = new QFrame(this);
  line->setFrameShape(QFrame::HLine);
  line->setFrameShadow(QFrame::Sunken);
  line->setGeometry(8, 72, 417, 4);

  Label3 = new QLabel(QStringLiteral("以下为调试信息，仅供技术参考："), this);
  Label3->setObjectName("Label3");
  Label3->setGeometry(8, 80, 417, 18);

  Memo1 = new QPlainTextEdit(this);
  Memo1->setObjectName("Memo1");
  Memo1->setReadOnly(true);
  Memo1->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  // A long report line stays one line and is scrolled sideways, so lines in the window match lines
  // of the report.
  Memo1->setLineWrapMode(QPlainTextEdit::NoWrap);
  Memo1->setGeometry(8, 102, 417, 97);

  Button1 = new QPushButton(QStringLiteral("关闭"), this);
  Button1->setObjectName("Button1");
  Button1->setGeometry(329, 208, 96, 28);
  Button1->setDefault(true);
  // The dialog's escape key rejects, which closes it like the button.
  connect(Button1, &QPushButton::clicked, this, &QDialog::accept);
}

void TForm_Exception::ShowReport(const CrashReport& report) {
  Memo1->clear();
  for (const std::string& line : CrashReportLines(report)) Memo1->appendPlainText(FromAnsi(line));
}

QtCrashPresenter::QtCrashPresenter() {
  // _Exit runs no destructors and no atexit handlers and need not flush C streams, hence the
  // fflush before it.
  EndProgram = [] {
    QCoreApplication::exit(EXIT_FAILURE);
    std::fflush(nullptr);
    std::_Exit(EXIT_FAILURE);
  };
}

void QtCrashPresenter::Present(const CrashReport& report) {
  // Widgets may only be used on the GUI thread, so the form is built, run and destroyed inside the
  // dispatched call.
  QtDispatcher().RunBlocking([&] {
    TForm_Exception form;
    form.ShowReport(report);
    CenterOnDesktop(&form);
    form.exec();
  });
  // Calling an empty std::function throws, so a cleared hook is skipped.
  if (EndProgram) EndProgram();
}

QtCrashPresenter& QtCrashes() {
  static QtCrashPresenter presenter;
  return presenter;
}

}  // namespace ravonde
