/*
 * Builds a fixed-size start-up dialog in code and moves it through its notebook pages. The first
 * showing queues OnFirstActivation, which runs from the event loop and can report progress through
 * SetStep and SetDetail. LoadWelcome creates the browser on first use, and WelcomeLoaded then
 * brings its page forward unless Busy is set. Command addresses from that page go out through
 * OnCommand. CloseAfter starts the timer that ends the dialog; flag is read when it fires, so it
 * has to be set by then to give an accepted result.
 */
#include "ui/welcome_window.h"

#include <QCoreApplication>
#include <QVBoxLayout>

#include "base/ui_dispatcher.h"
#include "ui/artwork.h"
#include "ui/fonts.h"
#include "ui/qt_text.h"
#include "ui/web_page.h"

namespace ravonde {
namespace {

constexpr int kWelcomeWidth = 386;
constexpr int kWelcomeHeight = 410;
constexpr int kWelcomeStripHeight = 44;
const QColor kWelcomeStripColour(0x4A, 0xCE, 0xED);

}  // namespace

TForm_Welcome::TForm_Welcome(UiDispatcher& ui, QWidget* parent)
    : FramedDialog(Qt::black, parent), ui_(ui) {
  setObjectName("TForm_Welcome");
  setWindowTitle("Ravonde");
  setFixedSize(kWelcomeWidth, kWelcomeHeight);

  Panel1 = new QWidget(this);
  Panel1->setObjectName("Panel1");
  // One pixel is left free at each side for the frame that FramedDialog paints: x starts at 1 and
  // the width is 386 - 2 = 384, so column 385 stays uncovered.
  Panel1->setGeometry(1, 1, kWelcomeWidth - 2, kWelcomeStripHeight);
  Panel1->setAutoFillBackground(true);
  QPalette strip = Panel1->palette();
  strip.setColor(QPalette::Window, kWelcomeStripColour);
  Panel1->setPalette(strip);

  LabelTitle = new QLabel(QStringLiteral("欢迎使用Ravonde"), Panel1);
  LabelTitle->setObjectName("LabelTitle");
  LabelTitle->setFont(DesignedFont(DesignFont::kYaHei, 15, true));
  LabelTitle->setStyleSheet("color: white;");
  LabelTitle->setGeometry(14, 0, 300, kWelcomeStripHeight);

  ImageEx1 = new TImageEx(Panel1);
  ImageEx1->setObjectName("ImageEx1");
  ImageEx1->setPixmap(artwork::CloseIcon(22));
  // Relative to Panel1, which is 384 wide: x = 350 leaves 12 pixels to the right of the 22-pixel
  // icon, and y = (44 - 22) / 2 = 11 centres it in the strip.
  ImageEx1->setGeometry(kWelcomeWidth - 2 - 34, (kWelcomeStripHeight - 22) / 2, 22, 22);
  connect(ImageEx1, &ClickLabel::OnClick, this, &QDialog::reject);

  auto* dragger = new WindowDragger(this);
  dragger->Watch(Panel1);
  dragger->Watch(LabelTitle);

  Notebook1 = new QStackedWidget(this);
  Notebook1->setObjectName("Notebook1");
  // Fills the rest inside the frame: it starts at y = 45 and is 410 - 44 - 2 = 364 high, so the
  // last row, 409, is left to the frame.
  Notebook1->setGeometry(1, kWelcomeStripHeight + 1, kWelcomeWidth - 2,
                         kWelcomeHeight - kWelcomeStripHeight - 2);

  auto* init = new QWidget;
  init->setObjectName("Init");
  auto* layout = new QVBoxLayout(init);
  layout->setContentsMargins(16, 16, 16, 16);
  layout->addStretch(3);
  Label1 = new QLabel(QStringLiteral("正在初始化..."));
  Label1->setObjectName("Label1");
  Label1->setAlignment(Qt::AlignCenter);
  Label1->setWordWrap(true);
  Label1->setFont(DesignedFont(DesignFont::kYaHei, 16));
  Label1->setStyleSheet("color: #333333;");
  Label2 = new QLabel;
  Label2->setObjectName("Label2");
  Label2->setAlignment(Qt::AlignCenter);
  Label2->setWordWrap(true);
  Label2->setFont(DesignedFont(DesignFont::kYaHei, 12));
  Label2->setStyleSheet("color: #686B6A;");
  layout->addWidget(Label1);
  layout->addSpacing(10);
  layout->addWidget(Label2);
  layout->addStretch(4);
  Notebook1->addWidget(init);

  auto* welcome = new QWidget;
  welcome->setObjectName("welcome");
  // The browser comes with the first load (LoadWelcome): the web engine takes longer to start than
  // anything else before the window shows its steps.
  Notebook1->addWidget(welcome);

  auto* login = new QWidget;
  login->setObjectName("login");
  Notebook1->addWidget(login);

  Timer1 = new QTimer(this);
  Timer1->setObjectName("Timer1");
  Timer1->setSingleShot(true);
  // Applies to a start without an argument; CloseAfter passes its own time, which replaces this
  // one.
  Timer1->setInterval(3000);
  connect(Timer1, &QTimer::timeout, this, [this] {
    Timer1->stop();
    if (flag)
      accept();
    else
      reject();
  });
}

void TForm_Welcome::SetStep(const std::string& text) {
  Label1->setText(FromAnsi(text));
  ui_.WaitPumping(0);
}

void TForm_Welcome::SetDetail(const std::string& text) {
  Label2->setText(FromAnsi(text));
  ui_.WaitPumping(0);
}

void TForm_Welcome::ShowPage(const QString& name) {
  for (int i = 0; i < Notebook1->count(); ++i) {
    // A name that no page has leaves the current page in place.
    if (Notebook1->widget(i)->objectName() == name) Notebook1->setCurrentIndex(i);
  }
}

void TForm_Welcome::CloseAfter(int milliseconds) {
  Timer1->start(milliseconds);
}

void TForm_Welcome::LoadWelcome(const QString& url) {
  // Later calls reuse the browser and its page, so the signals are connected only once.
  if (wbWelcome == nullptr) {
    page = new WebPage(ProgramProfile(), this);
    wbWelcome = new QWebEngineView(Notebook1->findChild<QWidget*>("welcome"));
    wbWelcome->setObjectName("wbWelcome");
    wbWelcome->setPage(page);
    wbWelcome->setGeometry(0, 0, kWelcomeWidth - 2, kWelcomeHeight - kWelcomeStripHeight - 2);
    wbWelcome->show();  // made after the window was shown
    connect(page, &QWebEnginePage::loadFinished, this, &TForm_Welcome::WelcomeLoaded);
    connect(page, &WebPage::OnKavelo, this, [this](const QUrl& command) {
      if (OnCommand) OnCommand(*this, command);
    });
  }
  wbWelcome->load(QUrl(url));
}

void TForm_Welcome::WelcomeLoaded(bool ok) {
  // A refused command address also ends in a failed load; the sign-in it started owns the page.
  if (Busy) return;
  // Also reached after a failed load, so the window does not stay on the page "Init" then.
  ShowPage("welcome");
  // Tells an operator (and a check of an installed program) that start-up came through.
  if (ok) qInfo("ravonde: welcome page shown: %s", qUtf8Printable(wbWelcome->url().toString()));
}

void TForm_Welcome::showEvent(QShowEvent* event) {
  FramedDialog::showEvent(event);
  // The flag is set before the call is queued, so hiding the window and showing it again does not
  // run the start-up steps twice.
  if (activated_) return;
  activated_ = true;
  // After the window is on the screen, from the event loop, so that its steps are painted.
  QMetaObject::invokeMethod(
      this,
      [this] {
        if (OnFirstActivation) OnFirstActivation(*this);
      },
      Qt::QueuedConnection);
}

}  // namespace ravonde
