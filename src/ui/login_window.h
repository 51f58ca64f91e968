#pragma once

#include <QDialog>
#include <QNetworkCookie>
#include <QUrl>
#include <QWebEngineView>
#include <functional>
#include <string>
#include <vector>

#include "alimama/cookie_capture.h"
#include "base/build_settings.h"

class QWebEngineProfile;

namespace ravonde {

class WebPage;
class UiDispatcher;
class MessageBoxPresenter;

// The addresses of the account's login pages, built from the host roles of the build settings.
namespace login_address {
std::string UnionHome(const BuildSettings& settings);
std::string PublisherCookies(const BuildSettings& settings);
std::string PortalMiniLogin(const BuildSettings& settings);
std::string MarketLoginForPublisher(const BuildSettings& settings);
std::string MarketLoginForAuthorisation(const BuildSettings& settings);
std::string MarketAbout(const BuildSettings& settings);
std::string MarketAbout2(const BuildSettings& settings);
std::string MarketCookies(const BuildSettings& settings);
std::string PageUpdater(const BuildSettings& settings);
std::string AccountLimitFromUnion(const BuildSettings& settings);
std::string PortalMemberPages(const BuildSettings& settings);
}  // namespace login_address

// How long a capture waits for the cookies of its address to reach the cookie store.
inline constexpr int kCookieCaptureTimeoutMs = 10000;

// The cookies that the window's browser holds, kept in memory only and in the order the browser
// made them; HttpOnly cookies included.
class CookieJar : public QObject {
  Q_OBJECT
 public:
  // ui: the program's dispatcher, whose waits let the cookies arrive.
  CookieJar(QWebEngineProfile* profile, UiDispatcher& ui);
  // The cookies a request to url would carry, as "name=value; " pairs (ANSI text). Waits up to
  // timeoutMs, processing messages, while there is none.
  std::string CookiesFor(const QUrl& url, int timeoutMs);
  std::vector<QNetworkCookie> Matching(const QUrl& url) const;

 private:
  UiDispatcher& ui_;
  std::vector<QNetworkCookie> cookies_;
};

// The window of the platform login or of the authorisation: a small browser on the platform's
// page. Its browser profile lives and dies with the window, so that cookies never outlast it and
// never touch the disk. It waits and tells through the program's dispatcher and message boxes.
class TLoginWindow : public QDialog {
  Q_OBJECT
 public:
  enum class Purpose { kLogin, kAuthorise };
  TLoginWindow(const BuildSettings& settings, UiDispatcher& ui, MessageBoxPresenter& boxes,
               Purpose purpose, const QString& caption, int width, int height);
  ~TLoginWindow() override;

  // Receives the captured cookies; the window closes afterwards unless it returns false (then it
  // stays open for another try).
  std::function<bool(const std::string& cookies)> OnCaptured;

  QWebEngineProfile* Profile;
  WebPage* Page;
  QWebEngineView* Browser;
  CookieJar* Jar;

 private:
  void LoadEnd(bool ok);
  void Capture(const std::string& address);

  const BuildSettings& settings_;
  MessageBoxPresenter& boxes_;
  Purpose purpose_;
  bool capturing_ = false;
};

// Shows the platform login window modally: kind 1 the portal's mini login, kind 0 the
// marketplace login for the publisher, any other kind no page. accept receives the captured
// publisher cookies and tells whether they sign the account in; the window then closes. False
// when the window closed before a capture.
bool RunLoginWindow(const BuildSettings& settings, UiDispatcher& ui, MessageBoxPresenter& boxes,
                    int kind, const std::function<bool(const std::string& cookies)>& accept);

// Shows the authorisation window modally; accept receives the captured marketplace cookies (never
// empty) and the window closes after it.
void RunAuthoriseWindow(const BuildSettings& settings, UiDispatcher& ui, MessageBoxPresenter& boxes,
                        const std::function<void(const std::string& cookies)>& accept);

// The two windows as the account flows of the core reach them: each capture shows its window and
// gives the cookies it captured, or nothing when the window closed without them. ui and boxes
// are those of the program's context.
class LoginWindowCapture : public CookieCapture {
 public:
  LoginWindowCapture(UiDispatcher& ui, MessageBoxPresenter& boxes) : ui_(ui), boxes_(boxes) {}
  std::string CapturePublisherCookies(const BuildSettings& settings, int kind) override;
  std::string CaptureTaobaoCookies(const BuildSettings& settings) override;

 private:
  UiDispatcher& ui_;
  MessageBoxPresenter& boxes_;
};

}  // namespace ravonde
