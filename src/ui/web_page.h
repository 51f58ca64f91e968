#pragma once

#include <QWebEnginePage>

#include "base/build_settings.h"

class QWebEngineProfile;

namespace ravonde {

// The scheme of the service pages' command addresses.
inline constexpr const char* kKaveloScheme = "kavelo";

// Registers the command scheme with the web engine; must run before the application object
// exists, or navigations to it never reach the pages.
void RegisterKaveloScheme();

// A browser profile that writes nothing (cookies, cache, history) to disk and knows the command
// scheme. Owned by parent.
QWebEngineProfile* NewMemoryProfile(QObject* parent);

// The browser profile of the program: nothing of it (cookies, cache, history) is written to
// disk. Made on first use; needs the application object.
QWebEngineProfile* ProgramProfile();

// Adds the CA bundle of the build settings, when one is set, to the certificates that pages and
// the program trust. Needs the application object.
void TrustConfiguredCa(const BuildSettings& settings);

// A page of the program's browsers. Command addresses are never loaded: they are reported by
// OnKavelo after the navigation has been refused, from the event loop, so that handlers may run
// modal windows. HTTPS certificates are checked against the trusted CAs, the configured bundle
// included, and refused otherwise.
class WebPage : public QWebEnginePage {
  Q_OBJECT
 public:
  explicit WebPage(QWebEngineProfile* profile, QObject* parent = nullptr);

  // Called for every navigation that is no command address; false keeps it from loading.
  std::function<bool(const QUrl& url, NavigationType type, bool mainFrame)> OnNavigate;

 signals:
  void OnKavelo(const QUrl& url);

 protected:
  bool acceptNavigationRequest(const QUrl& url, NavigationType type, bool isMainFrame) override;
  void javaScriptAlert(const QUrl& securityOrigin, const QString& msg) override;
  bool javaScriptConfirm(const QUrl& securityOrigin, const QString& msg) override;
};

// The last path segment of an address ("ok" of "kavelo://close/ok"); empty when there is none.
QString UrlDocument(const QUrl& url);

}  // namespace ravonde
