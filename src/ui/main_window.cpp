/*
 * Builds the frameless main window in code and ties its navigation, account display and closing
 * together. The constructor creates the widgets; FormCreate must follow to set the starting state,
 * hook the logout notice and show the account. Page numbers are the shared key: an icon's Tag, its
 * place in the picture lists and the page's index in Notebook1 are the same number. When the
 * session ends, OnMamaLogouted queues a new sign-in, after which ShowAccount refreshes the pages
 * or the window closes without asking.
 */
#include "ui/main_window.h"

#include <QApplication>
#include <QClipboard>
#include <QCloseEvent>
#include <QDateTime>
#include <QPainter>
#include <QTimeZone>
#include <QWebEngineNewWindowRequest>

#include "alimama/alimama.h"
#include "app/update_check.h"
#include "base/build_settings.h"
#include "base/message_box.h"
#include "platform/executable_path.h"
#include "platform/shell.h"
#include "sending/group_sending.h"
#include "service/service_session.h"
#include "ui/artwork.h"
#include "ui/fonts.h"
#include "ui/named.h"
#include "ui/pages/config_page.h"
#include "ui/pages/coupon_library_page.h"
#include "ui/pages/document_page.h"
#include "ui/pages/link_page.h"
#include "ui/pages/order_page.h"
#include "ui/pages/search_page.h"
#include "ui/qt_text.h"
#include "ui/web_page.h"
#include "ui/web_window.h"
#include "ui/window_frame.h"

namespace ravonde {
namespace {

constexpr int kWidth = 1024;
constexpr int kHeight = 700;
constexpr int kStripHeight = 50;
constexpr int kColumnWidth = 70;
const QColor kStripColour(0x4A, 0xCE, 0xED);
const QColor kColumnColour(0xF7, 0xFA, 0xFA);
const QColor kBackground(0xEE, 0xF2, 0xF3);
const QColor kGrey(0x68, 0x6B, 0x6A);

// A plain child widget doesn't paint its own background unless auto-fill is on, so the palette
// colour alone would not show.
void Fill(QWidget* widget, const QColor& colour) {
  widget->setAutoFillBackground(true);
  QPalette palette = widget->palette();
  palette.setColor(QPalette::Window, colour);
  widget->setPalette(palette);
}

QLabel* MakeLabel(QWidget* parent, const char* name, const QString& text, const QFont& font,
                  const QString& style) {
  auto* label = new QLabel(text, parent);
  if (name != nullptr) label->setObjectName(name);
  label->setFont(font);
  label->setStyleSheet(style);
  return label;
}

// A right-aligned label sized to its text grows to the left: its right end stays where it was,
// and its box never reaches over its neighbour's.
void KeepRightEnd(QLabel* label, int right) {
  label->adjustSize();
  // Qt's right edge is x + width - 1, hence the + 1. With right 930 and width 50 the label moves
  // to x = 881, and its right edge is 930 again.
  label->move(right - label->width() + 1, label->y());
}

}  // namespace

std::string ContentPageAddress(const BuildSettings& settings, int id, const std::string& token) {
  return "http://" + settings.contentHost + "/ht/class.php?id=" + std::to_string(id) +
         "&token=" + token;
}

// Adds 28800 seconds (8 hours) and formats the result as UTC, so the PC's own time zone plays no
// part. A lastTime of 1 reads "1970-01-01 08:00:01"; zero or a negative time gives an empty text.
std::string LastSignInText(int64_t lastTime, const std::string& lastIp) {
  // A first sign-in has no earlier one to tell of.
  if (lastTime <= 0) return {};
  // The service counts in UTC; the program's users live at UTC+8.
  QDateTime shown = QDateTime::fromSecsSinceEpoch(lastTime + 28800, QTimeZone::utc());
  return Ansi("最后登录时间 ") + shown.toString("yyyy-MM-dd HH:mm:ss").toStdString() +
         Ansi("  最后登录IP ") + lastIp;
}

TForm_Main::TForm_Main(const Context& context, TAlimama& alimama, QWidget* parent)
    : QWidget(parent, Qt::Window | Qt::FramelessWindowHint), context_(context), alimama_(alimama) {
  setObjectName("TForm_Main");
  setWindowTitle("Ravonde");
  setFixedSize(kWidth, kHeight);
  setFont(DesignedFont(DesignFont::kYaHei, 12));
  Fill(this, kBackground);
  // The default for labels in this window; a label with a colour of its own overrides it.
  setStyleSheet("QLabel { color: #686B6A; }");

  BuildTitleStrip();
  // Also fills the picture lists, so it has to run before BuildWelcomePage, which reads ImageList3
  // for its tabs.
  BuildNavigation();
  BuildEarnings();

  Notebook1 = Named(new QStackedWidget(this), "Notebook1");
  Notebook1->setGeometry(kColumnWidth + 6, kStripHeight + 146, 942, 489);
  // The pages receive this window while it is still being built: Timer1, the welcome page's
  // widgets and the pages created after them don't exist yet in their constructors.
  PageLink = new LinkPage(context_, alimama_, *this);
  PageConfig = new ConfigPage(context_, alimama_, *this);
  PageOrder = new OrderPage(context_, alimama_, *this);
  PageSearch = new SearchPage(context_, alimama_, *this);
  PageDocument = new DocumentPage(context_, *this);
  PageGoodCoupon = new CouponLibraryPage(context_, alimama_, *this);
  // Set once PageDocument exists. NavigationClick and ShowAccount call it with an empty filter.
  reloadTextBox = [this](const std::string& filter) { PageDocument->reloadTextBox(filter); };
  // In the order of NotebookPage.
  QWidget* pages[] = {Named(new QWidget, "welcome"),
                      PageSearch,
                      PageDocument,
                      PageOrder,
                      PageLink,
                      PageConfig,
                      PageGoodCoupon};
  for (QWidget* page : pages) {
    Fill(page, kBackground);
    // The order of adding gives the page its index, and the stack takes ownership. Swapping two
    // entries of the array would make the icons open the wrong pages.
    Notebook1->addWidget(page);
  }
  BuildWelcomePage(Notebook1->widget(kPageWelcome));

  Timer1 = Named(new QTimer(this), "Timer1");
  // Three minutes in milliseconds. The constructor sets the interval but doesn't start the timer.
  Timer1->setInterval(180000);
  connect(Timer1, &QTimer::timeout, this, &TForm_Main::Timer1Timer);
}

TForm_Main::~TForm_Main() {
  // alimama_ is only borrowed and its handler captures this window, so the handler must not
  // outlast it.
  alimama_.OnLogouted = nullptr;
  // A running coupon library update ends while every widget is still whole: its end lets
  // window events through, and they must not reach pages half torn down.
  PageGoodCoupon->Detach();
}

void TForm_Main::BuildTitleStrip() {
  PanelTitle = Named(new QWidget(this), "PanelTitle");
  PanelTitle->setGeometry(1, 1, kWidth - 2, kStripHeight);
  Fill(PanelTitle, kStripColour);
  const QFont stripFont = DesignedFont(DesignFont::kHeiTi, 13, true);
  const QString white = "color: white;";

  ImageEx5 = Named(new TImageEx(PanelTitle), "ImageEx5");
  ImageEx5->setGeometry(15, 11, 124, 26);
  ImageEx5->setPixmap(artwork::Logo());
  connect(ImageEx5, &ClickLabel::OnClick, this, [this] {
    OpenInBrowser(context_.shell, "http://" + context_.settings.contentHost + "/");
  });

  Label_version = MakeLabel(PanelTitle, "Label_version", "", stripFont, white);
  Label_version->setGeometry(143, 21, 200, 18);

  // Right-aligned: their right ends stay put whatever their text.
  Label46 = Named(new ClickLabel(PanelTitle), "Label46");
  Label46->setText(QStringLiteral("[推广]"));
  Label46->setFont(stripFont);
  Label46->setStyleSheet(white);
  Label46->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
  Label46->move(818, 17);
  Label46->adjustSize();
  label46Right_ = Label46->geometry().right();
  // The address is put together at the click, so it carries the token held then and not the one
  // from when the window was built.
  connect(Label46, &ClickLabel::OnClick, this, [this] {
    ShowWebWindow(context_.shell,
                  "http://" + context_.settings.saleHost +
                      "/user/saleprofile?token=" + context_.service.Token,
                  450, 260);
  });

  Label45 = Named(new ClickLabel(PanelTitle), "Label45");
  Label45->setText(QStringLiteral("[提现]"));
  Label45->setFont(stripFont);
  Label45->setStyleSheet(white);
  Label45->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
  Label45->move(882, 17);
  Label45->adjustSize();
  // Taken after adjustSize, when the width fits the text. initMain moves the label back to this
  // edge when its text changes between [提现] and [提现结算中心].
  label45Right_ = Label45->geometry().right();
  connect(Label45, &ClickLabel::OnClick, this, [this] {
    OpenInBrowser(context_.shell,
                  "https://" + context_.settings.mediaHost + "/account/overview.htm");
  });

  for (ClickLabel* label : {Label45, Label46}) {
    connect(label, &ClickLabel::OnMouseEnter, this,
            [](ClickLabel* sender) { sender->setStyleSheet("color: blue;"); });
    connect(label, &ClickLabel::OnMouseLeave, this,
            [](ClickLabel* sender) { sender->setStyleSheet("color: white;"); });
  }

  ImageEx4 = Named(new TImageEx(PanelTitle), "ImageEx4");
  ImageEx4->setGeometry(943, 13, 22, 22);
  ImageEx4->setPixmap(artwork::MinimiseIcon());
  connect(ImageEx4, &ClickLabel::OnClick, this, &QWidget::showMinimized);

  ImageEx3 = Named(new TImageEx(PanelTitle), "ImageEx3");
  ImageEx3->setGeometry(975, 13, 22, 22);
  ImageEx3->setPixmap(artwork::CloseIcon(22));
  // Goes through closeEvent, so the icon asks the same question as closing the window any other
  // way.
  connect(ImageEx3, &ClickLabel::OnClick, this, &QWidget::close);

  // The window has no system caption, so the strip takes its place. The logo and labels are
  // watched themselves because a ClickLabel accepts the left press, which then doesn't travel on
  // to PanelTitle. The minimise and close icons are left out and don't drag.
  auto* dragger = new WindowDragger(this);
  for (QWidget* widget :
       {PanelTitle, static_cast<QWidget*>(ImageEx5), static_cast<QWidget*>(Label_version),
        static_cast<QWidget*>(Label45), static_cast<QWidget*>(Label46)}) {
    dragger->Watch(widget);
  }
}

void TForm_Main::BuildNavigation() {
  auto* column = Named(new QWidget(this), "PanelNavigation");
  column->setGeometry(1, kStripHeight + 1, kColumnWidth, kHeight - kStripHeight - 2);
  Fill(column, kColumnColour);

  // Both lists are indexed by page number: ImageList1 holds the highlighted pictures, ImageList2
  // the normal ones.
  for (int page = 0; page < artwork::kNavigationPages; ++page) {
    ImageList1.push_back(artwork::NavigationIcon(page, true));
    ImageList2.push_back(artwork::NavigationIcon(page, false));
  }
  // Two pictures a tab, highlighted first: tab t has them at 2t and 2t + 1, so tab 1 uses 2 and 3.
  // The tab handlers rely on this layout.
  for (int tab = 0; tab < 2; ++tab) {
    ImageList3.push_back(artwork::TabPicture(tab, true));
    ImageList3.push_back(artwork::TabPicture(tab, false));
  }

  struct Icon {
    const char* name;
    int tag;
    TImageEx** field;
  };
  // The rows stand in the order the icons appear from top to bottom, which need not be the order
  // of the page numbers. The field pointer lets the loop fill the matching member.
  const Icon icons[] = {
      {"ImageEx1", kPageWelcome, &ImageEx1}, {"ImageEx6", kPageGoodCoupon, &ImageEx6},
      {"ImageEx2", kPageSearch, &ImageEx2},  {"ImageEx26", kPageDocument, &ImageEx26},
      {"ImageEx7", kPageOrder, &ImageEx7},   {"ImageEx8", kPageLink, &ImageEx8},
      {"ImageEx9", kPageConfig, &ImageEx9}};
  int top = 0;
  for (const Icon& icon : icons) {
    auto* image = Named(new TImageEx(column), icon.name);
    image->Tag = icon.tag;
    image->setGeometry(0, top, 70, 70);
    // Icons start with the normal picture; FormCreate highlights the one of the welcome page.
    image->setPixmap(ImageList2[icon.tag]);
    connect(image, &ClickLabel::OnClick, this, &TForm_Main::NavigationClick);
    connect(image, &ClickLabel::OnMouseEnter, this, &TForm_Main::NavigationEnter);
    connect(image, &ClickLabel::OnMouseLeave, this, &TForm_Main::NavigationLeave);
    *icon.field = image;
    NavigationIcons.push_back(image);
    top += 70;
  }

  NBStatus = Named(new QStackedWidget(column), "NBStatus");
  // The column is 700 - 50 - 2 = 648 high, so the status area starts at 558, below the seven icons
  // that end at 490.
  NBStatus->setGeometry(0, column->height() - 90, 70, 90);
  const QFont small = DesignedFont(DesignFont::kYaHei, 11);
  auto* idle = Named(new QWidget, "Default");
  Label_sending = Named(new ClickLabel(idle), "Label_sending");
  Label_sending->setFont(small);
  Label_sending->setAlignment(Qt::AlignCenter);
  Label_sending->setWordWrap(true);
  Label_sending->setGeometry(2, 4, 66, 82);
  Label_sending->setCursor(Qt::PointingHandCursor);
  // ShowPage does nothing when the link page is already open, but the log is brought up in either
  // case.
  connect(Label_sending, &ClickLabel::OnClick, this, [this] {
    ShowPage(kPageLink);
    PageLink->ShowResultArea(ResultArea::kLog);
  });
  NBStatus->addWidget(idle);
  auto* download = Named(new QWidget, "Download");
  Label_updating = MakeLabel(download, "Label_updating", QStringLiteral("正在更新"), small, "");
  Label_updating->setAlignment(Qt::AlignCenter);
  Label_updating->setGeometry(0, 14, 70, 16);
  Label_library = MakeLabel(download, "Label_library", QStringLiteral("好单库…"), small, "");
  Label_library->setAlignment(Qt::AlignCenter);
  Label_library->setGeometry(0, 32, 70, 16);
  ProgressBar1 = Named(new QProgressBar(download), "ProgressBar1");
  ProgressBar1->setGeometry(6, 56, 58, 10);
  ProgressBar1->setTextVisible(false);
  NBStatus->addWidget(download);
}

void TForm_Main::BuildEarnings() {
  auto* row = Named(new QWidget(this), "PanelEarnings");
  row->setGeometry(kColumnWidth + 6, kStripHeight + 6, 942, 130);
  Fill(row, Qt::white);
  struct Tile {
    QColor colour;
    const char16_t* caption;
    const char* name;
    QLabel** field;
  };
  const Tile tiles[] = {
      {QColor(0xFF, 0xA1, 0x5F), u"今日效果预估收入", "Label4", &Label4},
      {QColor(0x7B, 0xC5, 0x21), u"今日结算预估收入", "Label6", &Label6},
      {QColor(0x5F, 0xD1, 0xFE), u"昨日结算预估收入", "Label_Yestoday", &Label_Yestoday},
      {QColor(0xFF, 0xD1, 0x5F), u"本月结算预估收入", "Label_CurMonth", &Label_CurMonth}};
  // Each tile is 210 wide and the next starts 231 further on, so they begin at 20, 251, 482 and
  // 713. The last ends at 923, inside the row's 942.
  int left = 20;
  for (int i = 0; i < 4; ++i) {
    auto* tile = new QWidget(row);
    tile->setGeometry(left, 15, 210, 100);
    Fill(tile, tiles[i].colour);
    auto* icon = new QLabel(tile);
    icon->setPixmap(artwork::TileIcon(i));
    icon->setGeometry(14, 26, 48, 48);
    auto* caption = MakeLabel(tile, nullptr, QString::fromUtf16(tiles[i].caption),
                              DesignedFont(DesignFont::kYaHei, 13), "color: white;");
    caption->setGeometry(72, 16, 132, 20);
    QLabel* number = MakeLabel(tile, tiles[i].name, "0.00", DesignedFont(DesignFont::kImpact, 30),
                               "color: white;");
    number->setGeometry(72, 40, 132, 44);
    *tiles[i].field = number;
    left += 231;
  }
}

// Makes a browser view whose page is its child, so deleting the view deletes the page with it. The
// page runs on the program's profile, apart from the memory profile a login window makes for
// itself.
QWebEngineView* TForm_Main::ContentBrowser(QWidget* parent, const char* name,
                                           const QRect& geometry) {
  auto* view = Named(new QWebEngineView(parent), name);
  auto* page = new WebPage(ProgramProfile(), view);
  view->setPage(page);
  view->setGeometry(geometry);
  // Pages opening new windows go to the default browser.
  connect(page, &QWebEnginePage::newWindowRequested, this,
          [this](QWebEngineNewWindowRequest& request) {
            OpenInBrowser(context_.shell,
                          request.requestedUrl().toString(QUrl::FullyEncoded).toStdString());
          });
  return view;
}

void TForm_Main::BuildWelcomePage(QWidget* page) {
  const QFont normal = DesignedFont(DesignFont::kYaHei, 12);
  const QString tag = "color: white; background: #8BC44A; padding: 1px 6px;";

  Panel8 = Named(new QWidget(page), "Panel8");
  Panel8->setGeometry(0, 0, 593, 97);
  Fill(Panel8, Qt::white);
  auto* user = new QLabel(Panel8);
  user->setPixmap(artwork::UserIcon());
  user->setGeometry(18, 16, 64, 64);
  Label11 = MakeLabel(Panel8, "Label11", QStringLiteral("欢迎用户"),
                      DesignedFont(DesignFont::kYaHei, 16, true), "color: #333333;");
  Label11->setGeometry(100, 12, 480, 26);
  Label12 = MakeLabel(Panel8, "Label12", "ID: 0", normal, tag);
  Label12->setGeometry(100, 42, 200, 20);
  Label12->adjustSize();
  Label13 = MakeLabel(Panel8, "Label13", "", normal, "");
  Label13->setGeometry(100, 68, 480, 18);

  Panel29 = Named(new QWidget(page), "Panel29");
  // Panel8 takes 593 and a gap of 12 follows, so this panel ends at 605 + 337 = 942, the width of
  // the notebook. initMain gives Panel8 the whole width when this one is hidden.
  Panel29->setGeometry(605, 0, 337, 97);
  Fill(Panel29, Qt::white);
  Label48 = MakeLabel(Panel29, "Label48", QStringLiteral("推广邀请码"), normal, tag);
  Label48->setGeometry(14, 14, 80, 20);
  Label48->adjustSize();
  Label47 = Named(new ClickLabel(Panel29), "Label47");
  Label47->setFont(DesignedFont(DesignFont::kYaHei, 20, true));
  Label47->setStyleSheet("color: #333333;");
  Label47->setGeometry(14, 44, 100, 36);
  Label47->setToolTip(QStringLiteral("点击复制"));
  // Copies the code held by the service at the click rather than the label's text.
  connect(Label47, &ClickLabel::OnClick, this,
          [this] { QApplication::clipboard()->setText(FromAnsi(context_.service.Code)); });
  Label49 = Named(new ClickLabel(Panel29), "Label49");
  Label49->setText(QStringLiteral("Ravonde有推广系统啦，简单做兼职，轻松赚高佣哦"));
  Label49->setWordWrap(true);
  Label49->setFont(normal);
  Label49->setGeometry(120, 14, 130, 70);
  ImageEx28 = Named(new TImageEx(Panel29), "ImageEx28");
  ImageEx28->setPixmap(artwork::ReferralPicture());
  ImageEx28->setGeometry(258, 14, 70, 70);
  auto openSaleInfo = [this] {
    OpenInBrowser(context_.shell, "http://" + context_.settings.saleHost +
                                      "/user/saleinfo?token=" + context_.service.Token);
  };
  connect(Label49, &ClickLabel::OnClick, this, openSaleInfo);
  connect(ImageEx28, &ClickLabel::OnClick, this, openSaleInfo);
  connect(Label49, &ClickLabel::OnMouseEnter, this,
          [](ClickLabel* sender) { sender->setStyleSheet("color: blue;"); });
  connect(Label49, &ClickLabel::OnMouseLeave, this,
          [](ClickLabel* sender) { sender->setStyleSheet("color: #686B6A;"); });

  auto* left = Named(new QWidget(page), "PanelContent");
  left->setGeometry(0, 103, 450, 386);
  Fill(left, Qt::white);
  auto* banner = Named(new QLabel(left), "ImageBanner");
  banner->setPixmap(artwork::Banner());
  banner->setGeometry(0, 0, 450, 70);
  WebBrowser1 = ContentBrowser(left, "WebBrowser1", QRect(0, 70, 450, 316));

  auto* right = Named(new QWidget(page), "PanelTabs");
  right->setGeometry(461, 103, 481, 386);
  Fill(right, Qt::white);
  ImageEx16 = Named(new TImageEx(right), "ImageEx16");
  ImageEx16->Tag = 0;
  ImageEx16->setGeometry(0, 0, 140, 50);
  ImageEx15 = Named(new TImageEx(right), "ImageEx15");
  ImageEx15->Tag = 1;
  ImageEx15->setGeometry(140, 0, 140, 50);
  for (TImageEx* tab : {ImageEx16, ImageEx15}) {
    tab->setPixmap(ImageList3[2 * tab->Tag + 1]);
    connect(tab, &ClickLabel::OnClick, this, &TForm_Main::TabClick);
    connect(tab, &ClickLabel::OnMouseEnter, this, &TForm_Main::TabEnter);
    connect(tab, &ClickLabel::OnMouseLeave, this, &TForm_Main::TabLeave);
  }
  Notebook2 = Named(new QStackedWidget(right), "Notebook2");
  Notebook2->setGeometry(0, 50, 481, 336);
  auto* ask = Named(new QWidget, "ask");
  auto* learn = Named(new QWidget, "learn");
  WebBrowser2 = ContentBrowser(ask, "WebBrowser2", QRect(0, 0, 481, 336));
  WebBrowser3 = ContentBrowser(learn, "WebBrowser3", QRect(0, 0, 481, 336));
  // The order must match the tabs' Tag values, 0 for ask and 1 for learn, because TabClick uses
  // Tag as the index here.
  Notebook2->addWidget(ask);
  Notebook2->addWidget(learn);
}

void TForm_Main::paintEvent(QPaintEvent* event) {
  QWidget::paintEvent(event);
  // The strip and the navigation column are placed from x = 1, which leaves the outermost pixel
  // free for the frame; children paint over their parent and would cover it otherwise.
  PaintFrame(this, Qt::black);
}

// The open page's icon is skipped here and in NavigationLeave, so that it stays highlighted when
// the mouse passes over it.
void TForm_Main::NavigationEnter(ClickLabel* sender) {
  if (sender->Tag != Notebook1->currentIndex()) sender->setPixmap(ImageList1[sender->Tag]);
}

void TForm_Main::NavigationLeave(ClickLabel* sender) {
  if (sender->Tag != Notebook1->currentIndex()) sender->setPixmap(ImageList2[sender->Tag]);
}

// Takes the highlight from the old page's icon, gives it to the clicked one and switches the page.
// A click on the open page's icon returns at once and so reloads nothing.
void TForm_Main::NavigationClick(ClickLabel* sender) {
  int current = Notebook1->currentIndex();
  if (sender->Tag == current) return;
  for (TImageEx* icon : NavigationIcons) {
    if (icon->Tag == current) icon->setPixmap(ImageList2[current]);
  }
  sender->setPixmap(ImageList1[sender->Tag]);
  // Reloaded before the switch, so that the page appears with its texts already up to date.
  if (sender->Tag == kPageDocument && reloadTextBox) reloadTextBox("");
  Notebook1->setCurrentIndex(sender->Tag);
}

// Goes through the icon's click handler, so a page opened by code gets the same highlight and
// reload as one opened by the mouse. A number without an icon changes nothing.
void TForm_Main::ShowPage(int page) {
  for (TImageEx* icon : NavigationIcons) {
    if (icon->Tag == page) {
      NavigationClick(icon);
      return;
    }
  }
}

TImageEx* TForm_Main::TabIcon(int tab) const {
  return tab == 0 ? ImageEx16 : ImageEx15;
}

void TForm_Main::TabEnter(ClickLabel* sender) {
  if (sender->Tag != Notebook2->currentIndex()) sender->setPixmap(ImageList3[2 * sender->Tag]);
}

void TForm_Main::TabLeave(ClickLabel* sender) {
  if (sender->Tag != Notebook2->currentIndex()) sender->setPixmap(ImageList3[2 * sender->Tag + 1]);
}

void TForm_Main::TabClick(ClickLabel* sender) {
  int current = Notebook2->currentIndex();
  if (sender->Tag == current) return;
  // TabLeave leaves the open tab highlighted, so its normal picture has to be put back here.
  TabIcon(current)->setPixmap(ImageList3[2 * current + 1]);
  // The clicked tab keeps the highlighted picture the mouse gave it on entering.
  sender->setPixmap(ImageList3[2 * sender->Tag]);
  Notebook2->setCurrentIndex(sender->Tag);
}

// Puts the window in its starting state. It needs the widgets and picture lists of the
// constructor, and an account to show, since it ends in ShowAccount.
void TForm_Main::FormCreate() {
  ForcedClose = false;
  GcdBusy = false;
  StatusBusy = false;
  NBStatus->setCurrentIndex(0);
  Notebook2->setCurrentIndex(0);
  Notebook1->setCurrentIndex(kPageWelcome);
  for (TImageEx* icon : NavigationIcons) {
    icon->setPixmap(icon->Tag == kPageWelcome ? ImageList1[icon->Tag] : ImageList2[icon->Tag]);
  }
  // Picture 0 is tab 0 highlighted and picture 3 is tab 1 normal, matching the index 0 set on
  // Notebook2 above.
  ImageEx16->setPixmap(ImageList3[0]);
  ImageEx15->setPixmap(ImageList3[3]);

  alimama_.OnLogouted = [this](TAlimama&) { OnMamaLogouted(); };
  Label_version->setText(FromAnsi(exeVersion(ExecutablePath().c_str())));
  ShowAccount();
}

// Runs at the start and again after a new sign-in, so each step has to replace what an earlier
// account left behind.
void TForm_Main::ShowAccount() {
  PageConfig->ReloadConfig();
  ReloadUserStatus();
  // Today's two tiles at once, once the window is up, and then every three minutes.
  QTimer::singleShot(0, this, &TForm_Main::Timer1Timer);
  // Paints at once instead of waiting for the event loop, which isn't reached until the steps
  // below are done.
  repaint();
  PageOrder->Reset();
  PageSearch->Reset();
  initMain();
  PageGoodCoupon->pInitGcd();
  // Needed when the document page is already open, because clicking its icon would not reload it.
  if (Notebook1->currentIndex() == kPageDocument && reloadTextBox) reloadTextBox("");
}

void TForm_Main::initMain() {
  const TAlimamaUser& user = alimama_.User;
  setWindowTitle(FromAnsi(user.MmNick) + "-Ravonde");
  // Both branches set the same widgets in full, since a second call may show an account with the
  // opposite setting.
  if (context_.service.SaleDisabled) {
    Label45->setText(QStringLiteral("[提现结算中心]"));
    KeepRightEnd(Label45, label45Right_);
    Label46->hide();
    Panel29->hide();
    Panel8->resize(942, Panel8->height());
  } else {
    Label45->setText(QStringLiteral("[提现]"));
    KeepRightEnd(Label45, label45Right_);
    Label46->show();
    Panel29->show();
    Panel8->resize(593, Panel8->height());
  }
  Label11->setText(QStringLiteral("欢迎用户") + FromAnsi(user.MmNick));
  Label12->setText(QString("ID: %1").arg(user.MemberId));
  Label12->adjustSize();
  // Empty when there is no earlier sign-in, which also clears the text of a previous account.
  Label13->setText(FromAnsi(LastSignInText(context_.service.LastTime, context_.service.LastIp)));
  Label47->setText(FromAnsi(context_.service.Code));
  WebBrowser1->load(
      QUrl(FromAnsi(ContentPageAddress(context_.settings, 181, context_.service.Token))));
  WebBrowser2->load(
      QUrl(FromAnsi(ContentPageAddress(context_.settings, 182, context_.service.Token))));
  WebBrowser3->load(
      QUrl(FromAnsi(ContentPageAddress(context_.settings, 183, context_.service.Token))));
}

void TForm_Main::OnMamaLogouted() {
  // The request that noticed the end of the session is still on the stack: sign in again from
  // the event loop, once, however many requests notice it.
  if (reLoginRunning_) return;
  // Set before the call is queued and cleared only after RunReLogin returns, so notices that
  // arrive in between, even from the sign-in's own event loop, are dropped.
  reLoginRunning_ = true;
  // With this window as the context object, Qt drops the queued call if the window is destroyed
  // before it runs.
  QMetaObject::invokeMethod(
      this,
      [this] {
        // The sign-in makes a new coupon library: the page lets go of the old one first.
        PageGoodCoupon->Detach();
        // The account's settings are kept before another account's may replace them.
        if (SaveSettings) SaveSettings();
        // A missing RunReLogin counts as a failed sign-in and closes the window.
        bool signedIn = RunReLogin && RunReLogin();
        reLoginRunning_ = false;
        if (signedIn) {
          // The account may be another one than before: every page and tile shows it anew.
          ShowAccount();
        } else {
          // Must come before close(), whose FormCloseQuery would otherwise ask the user and could
          // keep a window open that has no session.
          ForcedClose = true;
          close();
        }
      },
      Qt::QueuedConnection);
}

bool TForm_Main::FormCloseQuery() {
  if (ForcedClose) return true;
  return ShowMessageBox(context_.messageBoxes, Ansi("是否退出Ravonde？"), kMessageQuestion,
                        kButtonYes | kButtonNo) == kIdYes;
}

void TForm_Main::FormClose() {
  if (SaveSettings) SaveSettings();
}

// Asks first and saves only after a yes, so refusing to quit changes nothing. Closed is emitted
// last, when the settings have been saved and the event is accepted.
void TForm_Main::closeEvent(QCloseEvent* event) {
  if (!FormCloseQuery()) {
    event->ignore();
    return;
  }
  FormClose();
  event->accept();
  emit Closed();
}

}  // namespace ravonde
