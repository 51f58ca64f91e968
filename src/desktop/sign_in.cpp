/*
 * Turns a command address of the welcome page into a sign-in that runs in the same window. The
 * address is reduced to a login kind, and the window is then wrapped in a view through which the
 * shared sign-in changes its pages, texts and state.
 */
#include "desktop/sign_in.h"

#include <QUrl>

#include "app/sign_in.h"
#include "desktop/application.h"
#include "platform/shell.h"
#include "ui/qt_text.h"
#include "ui/web_page.h"
#include "ui/web_window.h"
#include "ui/welcome_window.h"

namespace ravonde {

std::optional<int> LoginKindOfCommand(const QUrl& url) {
  if (url.scheme() != QLatin1String(kKaveloScheme) || url.host() != QLatin1String("login")) {
    return std::nullopt;
  }
  return UrlDocument(url).compare(QLatin1String("alimama"), Qt::CaseInsensitive) == 0 ? 1 : 0;
}

void OnWelcomeCommand(TForm_Welcome& form, const Context& context, const QUrl& url) {
  std::optional<int> kind = LoginKindOfCommand(url);
  // The view sets Busy in Begin and clears it only in BackToWelcome, so a second click during a
  // sign-in is dropped.
  if (!kind || form.Busy) return;
  SignIn(form, context, *kind);
}

namespace {

// The welcome window as the sign-in's view.
class WelcomeSignInView : public SignInView {
 public:
  WelcomeSignInView(TForm_Welcome& form, Shell& shell) : form_(form), shell_(shell) {}

  void Begin() override { form_.Busy = true; }
  void SetStep(const std::string& text) override { form_.SetStep(text); }
  void ShowSteps() override { form_.ShowPage("Init"); }
  void BackToWelcome() override {
    form_.ShowPage("welcome");
    form_.Busy = false;
  }
  bool ConfirmNotice(const std::string& url, int width, int height) override {
    return ShowWebWindow(shell_, url, width, height);
  }
  void CloseAfter(int milliseconds) override { form_.CloseAfter(milliseconds); }
  void SetTitle(const std::string& title) override { SetApplicationTitle(FromAnsi(title)); }
  // RunWelcomeWindow returns this flag once the window has closed.
  void SignedIn() override { form_.flag = true; }

 private:
  TForm_Welcome& form_;
  Shell& shell_;
};

}  // namespace

void SignIn(TForm_Welcome& form, const Context& context, int kind) {
  // The view lives only for this call and holds references to the window and the shell.
  WelcomeSignInView view(form, context.shell);
  SignIn(view, context, kind);
}

}  // namespace ravonde
