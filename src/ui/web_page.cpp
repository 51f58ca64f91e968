#include "ui/web_page.h"

#include <QCoreApplication>
#include <QFile>
#include <QSslCertificate>
#include <QSslConfiguration>
#include <QWebEngineCertificateError>
#include <QWebEngineProfile>
#include <QWebEngineUrlRequestJob>
#include <QWebEngineUrlScheme>
#include <QWebEngineUrlSchemeHandler>

#include "base/build_settings.h"

namespace ravonde {

void RegisterKaveloScheme() {
  QWebEngineUrlScheme scheme(kKaveloScheme);
  scheme.setSyntax(QWebEngineUrlScheme::Syntax::Host);
  QWebEngineUrlScheme::registerScheme(scheme);
}

namespace {

// Command addresses never load: the pages refuse them before a request is made. The handler must
// exist all the same, or the engine blocks the navigation before the page sees it and replaces
// the document by an empty one.
class KaveloSchemeHandler : public QWebEngineUrlSchemeHandler {
 public:
  using QWebEngineUrlSchemeHandler::QWebEngineUrlSchemeHandler;
  void requestStarted(QWebEngineUrlRequestJob* job) override {
    job->fail(QWebEngineUrlRequestJob::RequestDenied);
  }
};

}  // namespace

QWebEngineProfile* NewMemoryProfile(QObject* parent) {
  // A profile without a storage name is off the record: it keeps everything in memory.
  auto* profile = new QWebEngineProfile(parent);
  profile->installUrlSchemeHandler(kKaveloScheme, new KaveloSchemeHandler(profile));
  return profile;
}

QWebEngineProfile* ProgramProfile() {
  static QWebEngineProfile* profile = NewMemoryProfile(QCoreApplication::instance());
  return profile;
}

void TrustConfiguredCa(const BuildSettings& settings) {
  const std::string& bundle = settings.caBundle;
  if (bundle.empty()) return;
  QList<QSslCertificate> certificates =
      QSslCertificate::fromPath(QString::fromStdString(bundle), QSsl::Pem);
  if (certificates.isEmpty()) return;
  QSslConfiguration configuration = QSslConfiguration::defaultConfiguration();
  configuration.addCaCertificates(certificates);
  QSslConfiguration::setDefaultConfiguration(configuration);
}

namespace {

// The browser knows only the system's roots; a chain that our trusted CAs (the configured bundle
// among them) vouch for, for this very host, is accepted. Every other error stands.
void CheckCertificate(QWebEngineCertificateError error) {
  if (error.type() == QWebEngineCertificateError::CertificateAuthorityInvalid &&
      !error.certificateChain().isEmpty() &&
      QSslCertificate::verify(error.certificateChain(), error.url().host()).isEmpty()) {
    error.acceptCertificate();
  } else {
    error.rejectCertificate();
  }
}

}  // namespace

WebPage::WebPage(QWebEngineProfile* profile, QObject* parent) : QWebEnginePage(profile, parent) {
  connect(this, &QWebEnginePage::certificateError, this, &CheckCertificate);
}

bool WebPage::acceptNavigationRequest(const QUrl& url, NavigationType type, bool isMainFrame) {
  if (url.scheme() == QLatin1String(kKaveloScheme)) {
    QMetaObject::invokeMethod(
        this, [this, url] { emit OnKavelo(url); }, Qt::QueuedConnection);
    return false;
  }
  if (OnNavigate) return OnNavigate(url, type, isMainFrame);
  return true;
}

// The service's pages run without dialogs of the browser's own.
void WebPage::javaScriptAlert(const QUrl&, const QString&) {}
bool WebPage::javaScriptConfirm(const QUrl&, const QString&) {
  return false;
}

QString UrlDocument(const QUrl& url) {
  return url.path().section(QLatin1Char('/'), -1);
}

}  // namespace ravonde
