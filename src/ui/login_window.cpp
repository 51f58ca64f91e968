/*
 * Runs a small browser on the platform's login pages and hands back the cookies of the session
 * once a known address has loaded. RunLoginWindow and RunAuthoriseWindow create the window, set
 * OnCaptured and load a first page. LoadEnd then compares each finished address with the expected
 * ones, Capture waits on the CookieJar, and OnCaptured decides whether the window closes.
 * LoginWindowCapture wraps both runs and returns the cookies as a string. The waits process
 * events, so more loads can finish while a capture is under way.
 */
#include "ui/login_window.h"

#include <QDateTime>
#include <QElapsedTimer>
#include <QWebEngineCookieStore>
#include <QWebEngineProfile>

#include "base/build_settings.h"
#include "base/message_box.h"
#include "base/ui_dispatcher.h"
#include "ui/cookie_rules.h"
#include "ui/fonts.h"
#include "ui/qt_text.h"
#include "ui/web_page.h"
#include "ui/window_frame.h"

namespace ravonde {

namespace login_address {
std::string UnionHome(const BuildSettings& settings) {
  return "http://" + settings.publisherHost + "/myunion.htm";
}
std::string PublisherCookies(const BuildSettings& settings) {
  return "http://" + settings.publisherHost + "/";
}
std::string PortalMiniLogin(const BuildSettings& settings) {
  // The redirect address is percent-encoded (%3A%2F%2F is "://"), so that it stays one value of
  // the outer query.
  return "http://" + settings.portalHost + "/member/minilogin.htm?redirect=http%3A%2F%2F" +
         settings.publisherHost + "%2Fmyunion.htm";
}
std::string MarketLoginForPublisher(const BuildSettings& settings) {
  const std::string& host = settings.marketLoginHost;
  return "https://" + host +
         "/member/login.jhtml?style=mini&newMini2=true&from=alimama&redirectURL=http%3A%2F%2F" +
         host +
         "%2Fmember%2Ftaobaoke%2Flogin.htm%3Fis_login%3d1&full_redirect=true&disableQuickLogin="
         "false";
}
std::string MarketLoginForAuthorisation(const BuildSettings& settings) {
  return "https://" + settings.marketLoginHost +
         "/member/login.jhtml?style=mini&newMini2=true&from=&redirectURL=https://" +
         settings.marketHomeHost +
         "/tbhome/page/about/home&full_redirect=true&disableQuickLogin=true";
}
std::string MarketAbout(const BuildSettings& settings) {
  return "https://" + settings.marketHomeHost + "/tbhome/page/about/home";
}
std::string MarketAbout2(const BuildSettings& settings) {
  return "https://" + settings.marketHomeHost + "/tbhome/page/about/taobao";
}
std::string MarketCookies(const BuildSettings& settings) {
  return "https://" + settings.marketHomeHost + "/";
}
std::string PageUpdater(const BuildSettings& settings) {
  return "https://" + settings.marketHomeHost + "/markets/tbhome/ali-page-updater";
}
std::string AccountLimitFromUnion(const BuildSettings& settings) {
  return "http://" + settings.mediaHost + "/user/limit_status.htm?from=union";
}
std::string PortalMemberPages(const BuildSettings& settings) {
  return "http://" + settings.portalHost + "/member/";
}
}  // namespace login_address

namespace {

// Addresses as the browser reports them, so that one written in the settings compares equal.
QString Normal(const std::string& address) {
  return QUrl(QString::fromStdString(address)).toString(QUrl::FullyEncoded);
}

QString HostOf(const QUrl& url) {
  QString host = url.host();
  // port() is -1 when the address names none. With one, the result is "host:8080", the form a host
  // setting with a port has.
  if (url.port() != -1) host += ":" + QString::number(url.port());
  return host;
}

// Name, domain and path identify a cookie; the value is left out, so a changed value counts as the
// same cookie.
bool SameCookie(const QNetworkCookie& a, const QNetworkCookie& b) {
  return a.name() == b.name() && a.domain() == b.domain() && a.path() == b.path();
}

}  // namespace

CookieJar::CookieJar(QWebEngineProfile* profile, UiDispatcher& ui) : QObject(profile), ui_(ui) {
  QWebEngineCookieStore* store = profile->cookieStore();
  connect(store, &QWebEngineCookieStore::cookieAdded, this, [this](const QNetworkCookie& cookie) {
    for (QNetworkCookie& known : cookies_) {
      if (SameCookie(known, cookie)) {
        // Overwriting in place keeps the cookie's position in the list.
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

// Looks again about every 50 ms; the pumping lets cookieAdded run and fill the list meanwhile. The
// wait ends at the first matching cookie and not at a complete set. After the timeout the pairs
// are built from whatever matches then, which may be nothing.
std::string CookieJar::CookiesFor(const QUrl& url, int timeoutMs) {
  QElapsedTimer clock;
  clock.start();
  while (Matching(url).empty() && clock.elapsed() < timeoutMs) ui_.WaitPumping(50);
  // The bytes of the cookies as the browser holds them: the program sends them back unchanged.
  return CookiePairs(Matching(url));
}

TLoginWindow::TLoginWindow(const BuildSettings& settings, UiDispatcher& ui,
                           MessageBoxPresenter& boxes, Purpose purpose, const QString& caption,
                           int width, int height)
    : QDialog(nullptr, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                           Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint),
      settings_(settings),
      boxes_(boxes),
      purpose_(purpose) {
  setObjectName(purpose == Purpose::kLogin ? "LoginWindow" : "AuthoriseWindow");
  setWindowTitle(caption);
  setFont(DesignedFont(DesignFont::kSongTi, 12));
  setFixedSize(width, height);
  // The profile comes first because the jar and the page are built on it, and the jar is connected
  // before a page can load, so that it hears of the first cookies.
  Profile = NewMemoryProfile(this);
  Jar = new CookieJar(Profile, ui);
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
  // The profile is held apart from the page, so without these deletes nothing in this class would
  // ensure that the page goes first.
  delete Page;
}

void TLoginWindow::LoadEnd(bool ok) {
  // Only a page that loaded (the platform answered 200) counts.
  if (!ok || capturing_) return;
  const QUrl url = Page->url();
  const QString address = url.toString(QUrl::FullyEncoded);
  // The authorisation waits for a single address and ignores the other pages on the way there.
  if (purpose_ == Purpose::kAuthorise) {
    if (address == Normal(login_address::MarketAbout(settings_)))
      Capture(login_address::MarketCookies(settings_));
    return;
  }
  if (address == Normal(login_address::AccountLimitFromUnion(settings_))) {
    Capture(login_address::PublisherCookies(settings_));
    return;
  }
  // A prefix test without regard to case, so that a query after the address doesn't matter.
  if (address.toLower().startsWith(Normal(login_address::PageUpdater(settings_)).toLower())) {
    // Hidden first, so that the message stands alone. The window is then rejected without a
    // capture, OnCaptured isn't called and RunLoginWindow returns false.
    hide();
    ShowMessageBox(boxes_,
                   Ansi("很抱歉，Windows XP 操作系统和 Internet Explorer 8.0 "
                        "及以下版本的浏览器只能使用阿里妈妈帐号登录。"),
                   kMessageError, kButtonYes | kButtonNo);
    reject();
    return;
  }
  // On the portal, pages under /member/ are left to the user. Another portal page leads on to the
  // union home page, and it is that page's load that reaches the capture below.
  if (HostOf(url) == QString::fromStdString(settings_.portalHost)) {
    if (!address.contains(Normal(login_address::PortalMemberPages(settings_)))) {
      Browser->load(QUrl(QString::fromStdString(login_address::UnionHome(settings_))));
    }
  } else if (address == Normal(login_address::UnionHome(settings_))) {
    Capture(login_address::PublisherCookies(settings_));
  }
}

void TLoginWindow::Capture(const std::string& address) {
  // CookiesFor processes events, so LoadEnd can run again before this returns; the flag makes it
  // ignore those loads instead of starting a second capture.
  capturing_ = true;
  std::string cookies =
      Jar->CookiesFor(QUrl(QString::fromStdString(address)), kCookieCaptureTimeoutMs);
  // Without a receiver the window simply closes.
  bool close = OnCaptured ? OnCaptured(cookies) : true;
  // Cleared also when the window stays open, so that the next load of the address can capture
  // again.
  capturing_ = false;
  if (close) accept();
}

bool RunLoginWindow(const BuildSettings& settings, UiDispatcher& ui, MessageBoxPresenter& boxes,
                    int kind, const std::function<bool(const std::string& cookies)>& accept) {
  TLoginWindow window(settings, ui, boxes, TLoginWindow::Purpose::kLogin,
                      QStringLiteral("登录阿里妈妈"), 340, 260);
  bool signedIn = false;
  // Returns true whatever accept says, so the login window closes after one capture; the verdict
  // travels through signedIn.
  window.OnCaptured = [&](const std::string& cookies) {
    signedIn = accept(cookies);
    return true;
  };
  // Stays empty for a kind other than 0 and 1, and the window then opens without loading a page.
  std::string address;
  if (kind == 1) address = login_address::PortalMiniLogin(settings);
  if (kind == 0) address = login_address::MarketLoginForPublisher(settings);
  if (!address.empty()) window.Browser->load(QUrl(QString::fromStdString(address)));
  CenterOnDesktop(&window);
  window.exec();
  return signedIn;
}

void RunAuthoriseWindow(const BuildSettings& settings, UiDispatcher& ui, MessageBoxPresenter& boxes,
                        const std::function<void(const std::string& cookies)>& accept) {
  TLoginWindow window(settings, ui, boxes, TLoginWindow::Purpose::kAuthorise,
                      QStringLiteral("授权"), 360, 340);
  window.OnCaptured = [&](const std::string& cookies) {
    // Without cookies the window stays for another try.
    if (cookies.empty()) return false;
    accept(cookies);
    return true;
  };
  window.Browser->load(
      QUrl(QString::fromStdString(login_address::MarketLoginForAuthorisation(settings))));
  CenterOnDesktop(&window);
  window.exec();
}

// kind chooses the login page as in RunLoginWindow. The bool that comes back is dropped, since the
// string tells the result: it stays empty when the window closed before a capture.
std::string LoginWindowCapture::CapturePublisherCookies(const BuildSettings& settings, int kind) {
  std::string captured;
  // The session is checked once the window has closed.
  RunLoginWindow(settings, ui_, boxes_, kind, [&captured](const std::string& cookies) {
    captured = cookies;
    return !cookies.empty();
  });
  return captured;
}

std::string LoginWindowCapture::CaptureTaobaoCookies(const BuildSettings& settings) {
  std::string captured;
  RunAuthoriseWindow(settings, ui_, boxes_,
                     [&captured](const std::string& cookies) { captured = cookies; });
  return captured;
}

}  // namespace ravonde
