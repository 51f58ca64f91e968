#pragma once

#include <QLabel>
#include <QStackedWidget>
#include <QTimer>
#include <QWebEngineView>
#include <functional>
#include <string>

#include "ui/image_ex.h"
#include "ui/window_frame.h"

namespace ravonde {

class WebPage;
class UiDispatcher;

// The start-up window: shows the steps of the start and hosts the service's welcome page, whose
// command links start the sign-in.
class TForm_Welcome : public FramedDialog {
  Q_OBJECT
 public:
  // ui: the program's dispatcher, whose waits paint the steps.
  explicit TForm_Welcome(UiDispatcher& ui, QWidget* parent = nullptr);

  // Runs once, at the first showing of the window (the owner's start-up or re-sign-in steps).
  std::function<void(TForm_Welcome&)> OnFirstActivation;
  // A command address of the welcome page ("kavelo://..."); it never loads.
  std::function<void(TForm_Welcome&, const QUrl&)> OnCommand;

  // The current step (Label1) and the detail line (Label2), painted at once. ANSI text.
  void SetStep(const std::string& text);
  void SetDetail(const std::string& text);
  // Shows the notebook page "Init", "welcome" or "login".
  void ShowPage(const QString& name);
  // Starts the one-shot Timer1 that closes the window.
  void CloseAfter(int milliseconds);
  // Navigates the welcome browser (online).
  void LoadWelcome(const QString& url);

  // While true, a finished load does not switch to the page "welcome" (the sign-in shows its
  // steps meanwhile).
  bool Busy = false;
  bool flag = false;

  QWidget* Panel1;
  QLabel* LabelTitle;
  TImageEx* ImageEx1;
  QStackedWidget* Notebook1;
  QLabel* Label1;
  QLabel* Label2;
  QWebEngineView* wbWelcome = nullptr;  // made by the first LoadWelcome
  WebPage* page = nullptr;
  QTimer* Timer1;

 protected:
  void showEvent(QShowEvent* event) override;

 private:
  void WelcomeLoaded(bool ok);
  UiDispatcher& ui_;
  bool activated_ = false;
};

}  // namespace ravonde
