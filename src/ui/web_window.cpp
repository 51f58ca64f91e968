/*
 * Shows a web page in a modal framed window and returns the Result that the page's close command
 * sets. TForm_webwin lays out the title strip and a browser view that starts hidden;
 * TWebWinFunction connects the page's signals to it, and Run loads the address and blocks until
 * the dialog ends. firstPageDone_ divides the run: before it is set, page titles are copied and
 * commands ignored; afterwards it is the other way round.
 */
#include "ui/web_window.h"

#include <QWebEngineNewWindowRequest>

#include "platform/shell.h"
#include "ui/artwork.h"
#include "ui/fonts.h"
#include "ui/qt_text.h"
#include "ui/web_page.h"

namespace ravonde {
namespace {

const QColor kWebWinColour(0x35, 0x49, 0x5E);
constexpr int kWebStripHeight = 44;

}  // namespace

TForm_webwin::TForm_webwin(int width, int height, QWidget* parent)
    : FramedDialog(kWebWinColour, parent) {
  setObjectName("TForm_webwin");
  setWindowTitle("Ravonde");
  setFont(DesignedFont(DesignFont::kSongTi, 12));
  // One pixel of border on each side plus the strip: a 400 by 300 page gives a window of 402 by
  // 346.
  setFixedSize(width + 2, height + kWebStripHeight + 2);

  Panel1 = new QWidget(this);
  Panel1->setObjectName("Panel1");
  Panel1->setGeometry(1, 1, width, kWebStripHeight);
  Panel1->setAutoFillBackground(true);
  QPalette strip = Panel1->palette();
  strip.setColor(QPalette::Window, kWebWinColour);
  Panel1->setPalette(strip);

  LabelTitle = new QLabel(QStringLiteral("欢迎使用Ravonde"), Panel1);
  LabelTitle->setObjectName("LabelTitle");
  LabelTitle->setFont(DesignedFont(DesignFont::kSongTi, 14));
  LabelTitle->setStyleSheet("color: white;");
  // Leaves 12 pixels on the left and 48 on the right for the close icon; qMax keeps a very narrow
  // window from giving a negative width.
  LabelTitle->setGeometry(12, 0, qMax(0, width - 12 - 48), kWebStripHeight);

  ImageEx1 = new TImageEx(Panel1);
  ImageEx1->setObjectName("ImageEx1");
  ImageEx1->setPixmap(artwork::CloseIcon(30));
  ImageEx1->setGeometry(width - 42, (kWebStripHeight - 30) / 2, 30, 30);
  connect(ImageEx1, &ClickLabel::OnClick, this, &QDialog::reject);

  auto* dragger = new WindowDragger(this);
  dragger->Watch(Panel1);
  dragger->Watch(LabelTitle);

  page = new WebPage(ProgramProfile(), this);
  wbWelcome = new QWebEngineView(this);
  wbWelcome->setObjectName("wbWelcome");
  wbWelcome->setPage(page);
  wbWelcome->setGeometry(1, kWebStripHeight + 1, width, height);
  wbWelcome->hide();
}

TWebWinFunction::TWebWinFunction(Shell& shell, const QString& url, int width, int height)
    : shell_(shell), url_(url) {
  Form = new TForm_webwin(width, height);
  // The destructor deletes Form, so closing the dialog must not.
  Form->setAttribute(Qt::WA_DeleteOnClose, false);
  WebPage* page = Form->page;
  // Until the first page is complete, its title is the window's.
  connect(page, &QWebEnginePage::titleChanged, this, [this](const QString& title) {
    if (firstPageDone_ || !Form) return;
    Form->LabelTitle->setText(title);
    Form->setWindowTitle(title);
  });
  connect(page, &QWebEnginePage::loadFinished, this, &TWebWinFunction::FirstPageDone);
  connect(page, &WebPage::OnKavelo, this, &TWebWinFunction::Command);
  // Links for a new window go to the default browser; the window keeps its page.
  connect(
      page, &QWebEnginePage::newWindowRequested, this, [this](QWebEngineNewWindowRequest& request) {
        OpenInBrowser(shell_, request.requestedUrl().toString(QUrl::FullyEncoded).toStdString());
      });
}

TWebWinFunction::~TWebWinFunction() {
  delete Form;
}

void TWebWinFunction::FirstPageDone(bool) {
  // loadFinished comes again for later loads, and only the first counts. Its success flag is
  // ignored, so the view also appears after a failed load.
  if (firstPageDone_ || !Form) return;
  firstPageDone_ = true;
  Form->wbWelcome->show();
}

void TWebWinFunction::Command(const QUrl& url) {
  // Command addresses count only once the first page is complete; none of them ever loads.
  if (!firstPageDone_ || !Form) return;
  if (url.host() != QLatin1String("close")) return;
  Result = UrlDocument(url) == QLatin1String("ok");
  Form->accept();
}

bool TWebWinFunction::Run() {
  CenterOnDesktop(Form);
  // Loading starts only here, after the constructor has connected the signals, so the first title
  // and loadFinished are not missed.
  Form->wbWelcome->load(QUrl(url_));
  Form->exec();
  return Result;
}

bool ShowWebWindow(Shell& shell, const std::string& url, int width, int height) {
  TWebWinFunction function(shell, FromAnsi(url), width, height);
  return function.Run();
}

}  // namespace ravonde
