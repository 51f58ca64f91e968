#pragma once

#include <QLabel>
#include <QPointer>
#include <QWebEngineView>
#include <string>

#include "platform/shell.h"
#include "ui/image_ex.h"
#include "ui/window_frame.h"

namespace ravonde {

class WebPage;

// The small window of the program's style that shows a page of the service. The page answers
// only by navigating to "kavelo://close/...": the document "ok" means the user agreed.
class TForm_webwin : public FramedDialog {
  Q_OBJECT
 public:
  TForm_webwin(int width, int height, QWidget* parent = nullptr);

  QWidget* Panel1;
  QLabel* LabelTitle;
  TImageEx* ImageEx1;
  QWebEngineView* wbWelcome;
  WebPage* page;
};

// Holds one shown web window and its outcome, and receives its browser's events. Links for a new
// window go to the shell.
class TWebWinFunction : public QObject {
  Q_OBJECT
 public:
  TWebWinFunction(Shell& shell, const QString& url, int width, int height);
  ~TWebWinFunction() override;
  bool Run();

  QPointer<TForm_webwin> Form;
  bool Result = false;

 private:
  void FirstPageDone(bool ok);
  void Command(const QUrl& url);

  Shell& shell_;
  QString url_;
  bool firstPageDone_ = false;
};

// Shows the page modally in a web window whose page area is width x height; true when the page
// closed the window with "kavelo://close/ok". url is ANSI text; the shell opens the links for a
// new window.
bool ShowWebWindow(Shell& shell, const std::string& url, int width, int height);

}  // namespace ravonde
