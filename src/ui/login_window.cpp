#include "ui/login_window.h"

#include <QDateTime>
#include <QElapsedTimer>
#include <QWebEngineCookieStore>
#include <QWebEngineProfile>

#include "base/build_settings.h"
#include "base/message_box.h"
#include "ui/cookie_rules.h"
#include "ui/fonts.h"
#include "ui/qt_dispatcher.h"
#include "ui/qt_text.h"
#include "ui/web_page.h"
#include "ui/window_frame.h"

namespace ravonde {

namespace login_address {
std::string UnionHome() {
  return "http://" + Settings().publisherHost + "/myunion.htm";
}
std::string PublisherCookies() {
  return "http://" + Settings().publisherHost + "/";
}
std::string PortalMiniLogin() {
  return "http://" + Settings().portalHost + "/member/minilogin.htm?redirect=http%3A%2F%2F" +
         Settings().publisherHost + "%2Fmyunion.htm";
}
std::string MarketLoginForPublisher() {
  const std::string& host = Settings().marketLoginHost;
  return "https://" + host +
         "/member/login.jhtml?style=mini&newMini2=true&from=alimama&redirectURL=http%3A%2F%2F" +
         host +
         "%2Fmember%2Ftaobaoke%2Flogin.htm%3Fis_login%3d1&full_redirect=true&disableQuickLogin="
         "false";
}
std::string MarketLoginForAuthorisation() {
  return "https://" + Settings().marketLoginHost +
         "/member/login.jhtml?style=mini&newMini2=true&from=&redirectURL=https://" +
         Settings().marketHomeHost +
         "/tbhome/page/about/home&full_redirect=true&disableQuickLogin=true";
}
std::string MarketAbout() {
  return "https://" + Settings().marketHomeHost + "/tbhome/page/about/home";
}
std::string MarketAbout2() {
  return "https://" + Settings().marketHomeHost + "/tbhome/page/about/taobao";
}
std::string MarketCookies() {
  return "https://" + Settings().marketHomeHost + "/";
}
std::string PageUpdater() {
  return "https://" + Settings().marketHomeHost + "/markets/tbhome/ali-page-updater";
}
std::string AccountLimitFromUnion() {
  return "http://" + Settings().mediaHost + "/user/limit_status.htm?from=union";
}
std::string PortalMemberPages() {
  return "http://" + Settings().portalHost + "/member/";
}
}  // namespace login_address

namespace {

// Addresses as the browser reports them, so that one written in the settings compares equal.
QString Normal(const std::string& address) {
  return QUrl(QString::fromStdString(address)).toString(QUrl::FullyEncoded);
}

QString HostOf(const QUrl& url) {
  QString host = url.host();
  if (url.port() != -1) host += ":" + QString::number(url.port());
  return host;
}

bool SameCookie(const QNetworkCookie& a, const QNetworkCookie& b) {
  return a.name() == b.name() && a.domain() == b.domain() && a.path() == b.path();
}

}  // namespace

CookieJar::CookieJar(QWebEngineProfile* profile) : QObject(profile) {
  QWebEngineCookieStore* store = profile->cookieStore();
  connect(store, &QWebEngineCookieStore::cookieAdded, this, [this](const QNetworkCookie& cookie) {
    for (QNetworkCookie& known : cookies_) {
      if (SameCookie(known, cookie)) {
        known = cookie;
        return;
      }
    }
    cookies_.push_back(cookie);
  });
  connect(store, &QWebEngineCookieStore::cookieRemoved, this, [this](const QNetworkCookie& cookie) {
    std::erase_if(cookies_, [&](const QNetworkCookie& known) { return SameCookie(known, cookie); });
  });
}

std::vector<QNetworkCookie> CookieJar::Matching(const QUrl& url) const {
  std::vector<QNetworkCookie> result;
  QDateTime now = QDateTime::currentDateTimeUtc();
  for (const QNetworkCookie& cookie : cookies_) {
    if (CookieApplies(cookie, url, now)) result.push_back(cookie);
  }
  return result;
}

std::string CookieJar::CookiesFor(const QUrl& url, int timeoutMs) {
  QElapsedTimer clock;
  clock.start();
  while (Matching(url).empty() && clock.elapsed() < timeoutMs) WaitPumping(50);
  // The bytes of the cookies as the browser holds them: the program sends them back unchanged.
  return CookiePairs(Matching(url));
}

TLoginWindow::TLoginWindow(Purpose purpose, const QString& caption, int width, int height)
    : QDialog(nullptr, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                           Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint),
      purpose_(purpose) {
  setObjectName(purpose == Purpose::kLogin ? "LoginWindow" : "AuthoriseWindow");
  setWindowTitle(caption);
  setFont(DesignedFont(DesignFont::kSongTi, 12));
  setFixedSize(width, height);
  Profile = NewMemoryProfile(this);
  Jar = new CookieJar(Profile);
  Page = new WebPage(Profile, this);
  Browser = new QWebEngineView(this);
  Browser->setObjectName("Browser");
  Browser->setPage(Page);
  Browser->setGeometry(0, 0, width, height);
  connect(Page, &QWebEnginePage::loadFinished, this, &TLoginWindow::LoadEnd);
}

TLoginWindow::~TLoginWindow() {
  // The page goes before its profile.
  delete Browser;
  delete Page;
}

void TLoginWindow::LoadEnd(bool ok) {
  // Only a page that loaded (the platform answered 200) counts.
  if (!ok || capturing_) return;
  const QUrl url = Page->url();
  const QString address = url.toString(QUrl::FullyEncoded);
  if (purpose_ == Purpose::kAuthorise) {
    if (address == Normal(login_address::MarketAbout())) Capture(login_address::MarketCookies());
    return;
  }
  if (address == Normal(login_address::AccountLimitFromUnion())) {
    Capture(login_address::PublisherCookies());
    return;
  }
  if (address.toLower().startsWith(Normal(login_address::PageUpdater()).toLower())) {
    hide();
    ShowMessageBox(Ansi("很抱歉，Windows XP 操作系统和 Internet Explorer 8.0 "
                        "及以下版本的浏览器只能使用阿里妈妈帐号登录。"),
                   kMessageError, kButtonYes | kButtonNo);
    reject();
    return;
  }
  if (HostOf(url) == QString::fromStdString(Settings().portalHost)) {
    if (!address.contains(Normal(login_address::PortalMemberPages()))) {
      Browser->load(QUrl(QString::fromStdString(login_address::UnionHome())));
    }
  } else if (address == Normal(login_address::UnionHome())) {
    Capture(login_address::PublisherCookies());
  }
}

void TLoginWindow::Capture(const std::string& address) {
  capturing_ = true;
  std::string cookies =
      Jar->CookiesFor(QUrl(QString::fromStdString(address)), kCookieCaptureTimeoutMs);
  bool close = OnCaptured ? OnCaptured(cookies) : true;
  capturing_ = false;
  if (close) accept();
}

bool RunLoginWindow(int kind, const std::function<bool(const std::string& cookies)>& accept) {
  TLoginWindow window(TLoginWindow::Purpose::kLogin, QStringLiteral("登录阿里妈妈"), 340, 260);
  bool signedIn = false;
  window.OnCaptured = [&](const std::string& cookies) {
    signedIn = accept(cookies);
    return true;
  };
  std::string address;
  if (kind == 1) address = login_address::PortalMiniLogin();
  if (kind == 0) address = login_address::MarketLoginForPublisher();
  if (!address.empty()) window.Browser->load(QUrl(QString::fromStdString(address)));
  CenterOnDesktop(&window);
  window.exec();
  return signedIn;
}

void RunAuthoriseWindow(const std::function<void(const std::string& cookies)>& accept) {
  TLoginWindow window(TLoginWindow::Purpose::kAuthorise, QStringLiteral("授权"), 360, 340);
  window.OnCaptured = [&](const std::string& cookies) {
    // Without cookies the window stays for another try.
    if (cookies.empty()) return false;
    accept(cookies);
    return true;
  };
  window.Browser->load(QUrl(QString::fromStdString(login_address::MarketLoginForAuthorisation())));
  CenterOnDesktop(&window);
  window.exec();
}

std::string LoginWindowCapture::CapturePublisherCookies(int kind) {
  std::string captured;
  // The session is checked once the window has closed.
  RunLoginWindow(kind, [&captured](const std::string& cookies) {
    captured = cookies;
    return !cookies.empty();
  });
  return captured;
}

std::string LoginWindowCapture::CaptureTaobaoCookies() {
  std::string captured;
  RunAuthoriseWindow([&captured](const std::string& cookies) { captured = cookies; });
  return captured;
}

void InstallLoginWindowCapture() {
  static LoginWindowCapture capture;
  SetCookieCapture(&capture);
}

}  // namespace ravonde
