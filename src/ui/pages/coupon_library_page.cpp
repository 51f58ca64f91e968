#include "ui/pages/coupon_library_page.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QPainter>
#include <QWebEngineNewWindowRequest>
#include <cerrno>
#include <charconv>
#include <cstring>
#include <filesystem>

#include "alimama/alimama.h"
#include "app/session.h"
#include "base/codepage.h"
#include "base/date_time.h"
#include "base/message_box.h"
#include "conversion/template_commands.h"
#include "platform/shell.h"
#include "store/good_coupons.h"
#include "store/member_session.h"
#include "ui/fonts.h"
#include "ui/pages/keyword_box.h"
#include "ui/pages/page_host.h"
#include "ui/qt_text.h"
#include "ui/web_page.h"

namespace ravonde {
namespace {

constexpr int kBarHeight = 40;
const QString kLabelColour = QStringLiteral("color: rgb(104, 107, 106);");
const QString kHoverColour = QStringLiteral("color: blue;");

// The category labels in the order they stand, by tag.
constexpr int kCategoryTags[] = {0, 1, 2, 3, 4, 5, 6, 101, 102};

// The magnifier of the search icon, 26 x 26.
QPixmap SearchIcon() {
  QPixmap pixmap(26, 26);
  pixmap.fill(Qt::transparent);
  QPainter p(&pixmap);
  p.setRenderHint(QPainter::Antialiasing);
  p.setPen(QPen(QColor(0x4A, 0xCE, 0xED), 2.4, Qt::SolidLine, Qt::RoundCap));
  p.drawEllipse(QRectF(4, 4, 13, 13));
  p.drawLine(QPointF(15.5, 15.5), QPointF(22, 22));
  return pixmap;
}

// A text as a JavaScript string literal.
QString JsString(const QString& text) {
  const QByteArray json = QJsonDocument(QJsonArray{text}).toJson(QJsonDocument::Compact);
  return QString::fromUtf8(json.mid(1, json.size() - 2));
}

// The page's document. Its scroll rule reads the body's scroll position, which the browser keeps
// on the scrolling element once a document is in standards mode; the rule itself stays as it is.
// A card's box fills its quarter of the row with its margins inside it, not beyond: at full width
// plus margins the fourth card of each row would stick out of the view.
QString PageShell() {
  QString shell = FromAnsi(CouponPageShell());
  shell.replace(QStringLiteral("</style>"), QStringLiteral(".itemBox{width:auto}</style>"));
  shell.replace(QStringLiteral("document.body.scroll"),
                QStringLiteral("document.scrollingElement.scroll"));
  shell.replace(QStringLiteral("document.body.client"),
                QStringLiteral("document.scrollingElement.client"));
  return shell;
}

// The id of a card command ("/123"); 0 when it is not a positive number.
int64_t CommandId(const QString& argument) {
  const std::string text = argument.mid(argument.startsWith('/') ? 1 : 0).toStdString();
  int64_t id = 0;
  auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), id);
  if (text.empty() || error != std::errc() || end != text.data() + text.size() || id <= 0) {
    return 0;
  }
  return id;
}

}  // namespace

CouponLibraryPage::CouponLibraryPage(const Context& context, TAlimama& alimama, PageHost& host)
    : context_(context), alimama_(alimama), host_(host) {
  setObjectName("goodcoupon");
  BuildBar();
  BuildBrowser();
}

CouponLibraryPage::~CouponLibraryPage() = default;

void CouponLibraryPage::BuildBar() {
  const QFont font = DesignedFont(DesignFont::kYaHei, 12);

  Edit3 = new KeywordBox(this);
  Edit3->setObjectName("Edit3");
  Edit3->setFont(font);
  Edit3->setGeometry(10, 8, 200, 26);
  connect(Edit3, &KeywordBox::SearchRequested, this, &CouponLibraryPage::ImageEx18Click);

  ImageEx18 = new TImageEx(this);
  ImageEx18->setObjectName("ImageEx18");
  ImageEx18->setPixmap(SearchIcon());
  ImageEx18->setGeometry(214, 8, 26, 26);
  ImageEx18->setCursor(Qt::PointingHandCursor);
  connect(ImageEx18, &ClickLabel::OnClick, this, &CouponLibraryPage::ImageEx18Click);

  int left = 262;
  int number = 36;
  for (int tag : kCategoryTags) {
    auto* label = new ClickLabel(this);
    label->setObjectName(QString("Label%1").arg(number++));
    label->Tag = tag;
    label->setText(QString::fromUtf8(FindCouponCategory(tag)->label));
    label->setFont(font);
    label->setStyleSheet(kLabelColour);
    label->setCursor(Qt::PointingHandCursor);
    label->adjustSize();
    label->move(left, (kBarHeight - label->height()) / 2);
    left += label->width() + 16;
    connect(label, &ClickLabel::OnClick, this, &CouponLibraryPage::Label36Click);
    connect(label, &ClickLabel::OnMouseEnter, this,
            [](ClickLabel* sender) { sender->setStyleSheet(kHoverColour); });
    connect(label, &ClickLabel::OnMouseLeave, this,
            [](ClickLabel* sender) { sender->setStyleSheet(kLabelColour); });
    CategoryLabels.push_back(label);
  }

  // Right-aligned at the end of the bar, room for a date and time.
  Label35 = new ClickLabel(this);
  Label35->setObjectName("Label35");
  Label35->setText(QStringLiteral("更新：0000-00-00"));
  Label35->setFont(font);
  Label35->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
  Label35->setGeometry(left, 0, 942 - 10 - left, kBarHeight);
  Label35->setCursor(Qt::PointingHandCursor);
  Label35->setToolTip(QStringLiteral("点击立即更新好单库"));
  connect(Label35, &ClickLabel::OnClick, this, &CouponLibraryPage::Label35Click);
}

void CouponLibraryPage::BuildBrowser() {
  WebBrowser4 = new QWebEngineView(this);
  WebBrowser4->setObjectName("WebBrowser4");
  WebBrowser4->setGeometry(0, kBarHeight + 2, 942, 489 - kBarHeight - 2);
  page_ = new WebPage(ProgramProfile(), WebBrowser4);
  WebBrowser4->setPage(page_);
  // Only the page's own document loads here; every other address goes to the default browser.
  page_->OnNavigate = [this](const QUrl& url, QWebEnginePage::NavigationType type, bool) {
    if (url.scheme() == QLatin1String("data") &&
        type != QWebEnginePage::NavigationTypeLinkClicked) {
      return true;
    }
    OnGcdNav(url);
    return false;
  };
  connect(page_, &WebPage::OnKavelo, this, &CouponLibraryPage::OnGcdNav);
  connect(page_, &QWebEnginePage::newWindowRequested, this,
          [this](QWebEngineNewWindowRequest& request) { OnGcdNav(request.requestedUrl()); });
  connect(page_, &QWebEnginePage::loadFinished, this, [this](bool ok) {
    if (ok && document_ == Document::kLoading) document_ = Document::kReady;
  });
}

TGoodCoupons* CouponLibraryPage::Library() {
  TGoodCoupons* library = context_.session.GoodCoupons.get();
  if (library == nullptr || detached_) return nullptr;
  // A sign-in since the last use replaced the library, perhaps at the same address.
  if (library != library_ || !feed_ || libraryLife_.expired()) {
    feed_.reset();
    library_ = library;
    libraryLife_ = library->Lifetime();
    feed_ = std::make_unique<TCouponFeed>(*library_, *this);
    // Another library shows all its rows: a word searched in the one before does not hold.
    ShowKeywords();
  }
  return library_;
}

void CouponLibraryPage::Detach() {
  feed_.reset();
  library_ = nullptr;
  libraryLife_.reset();
  detached_ = true;
}

CouponFeedSource CouponLibraryPage::Source() const {
  const TUserSettings& settings = context_.member.Settings;
  return {alimama_.User.Cookie, settings.Loc, settings.AdZone};
}

void CouponLibraryPage::pInitGcd() {
  detached_ = false;
  TGoodCoupons* library = Library();
  if (library == nullptr) return;
  library->First();
  ResetDocument();
  const DateTime lastUpdate = library->LastUpdate();
  Label35->setText(FromAnsi(UpdateLabelText(lastUpdate)));
  if (NeverUpdated(lastUpdate)) updateGC();
}

void CouponLibraryPage::Rebuild() {
  ShowKeywords();
  pInitGcd();
}

void CouponLibraryPage::ShowKeywords() {
  // Words being typed are left alone; the box shows what filters the cards once it is left.
  if (Edit3->hasFocus() && Edit3->text() != KeywordBox::Prompt()) return;
  const std::string keywords = feed_ ? feed_->Keywords() : std::string();
  Edit3->setText(keywords.empty() ? (Edit3->hasFocus() ? QString() : KeywordBox::Prompt())
                                  : FromAnsi(keywords));
}

void CouponLibraryPage::ResetDocument() {
  ++generation_;
  batches_ = 0;
  appending_ = false;
  moreAsked_ = false;
  switch (document_) {
    case Document::kNone:
      // Its onload asks for the first row and the first batch.
      document_ = Document::kLoading;
      page_->setHtml(PageShell());
      break;
    case Document::kLoading:
      break;
    case Document::kReady:
      // The document stays; only its cards go, and the first batch comes as on loading.
      page_->runJavaScript(QStringLiteral("document.body.innerHTML='';window.scrollTo(0,0);"));
      loadMoreGC();
      break;
  }
}

void CouponLibraryPage::loadMoreGC() {
  if (feed_ == nullptr) return;
  if (appending_) {
    moreAsked_ = true;
    return;
  }
  std::string cards = feed_->LoadMore();
  if (cards.empty() && batches_ > 0) return;
  // A search or category without a single product says so instead of a blank page.
  if (cards.empty())
    cards = Ansi(
        "<p id=\"nothing\" style=\"text-align:center;color:#888;margin-top:80px\">"
        "没有找到符合条件的商品。</p>");
  ++batches_;
  appending_ = true;
  const int generation = generation_;
  page_->runJavaScript(
      QStringLiteral("document.body.insertAdjacentHTML('beforeend',%1);")
          .arg(JsString(FromAnsi(cards))),
      [this, generation](const QVariant&) {
        if (generation != generation_) return;
        appending_ = false;
        // Asked for while this batch was on its way: the page's own scroll rule decides again.
        if (moreAsked_) {
          moreAsked_ = false;
          page_->runJavaScript(QStringLiteral("if(window.onscroll)window.onscroll();"));
        }
      });
}

void CouponLibraryPage::OnGcdNav(const QUrl& url) {
  if (url.scheme() != QLatin1String(kKaveloScheme)) {
    OpenInBrowser(context_.shell, url.toString(QUrl::FullyEncoded).toStdString());
    return;
  }
  if (Library() == nullptr) return;
  const std::string command = url.host().toStdString();
  if (command == "first") {
    document_ = Document::kReady;
    // The first batch of this generation starts at the first row; later ones go on.
    if (batches_ == 0) library_->First();
  } else if (command == "more") {
    document_ = Document::kReady;
    loadMoreGC();
  } else if (command == "link" || command == "add") {
    RunItemCommand(command, url.path());
  } else {
    ShowInformation(Ansi("未知指令：") + command);
  }
}

void CouponLibraryPage::RunItemCommand(const std::string& command, const QString& argument) {
  // Only a product of the library is handed on: a command without one would fill the
  // conversion page with an empty template.
  TGoodCoupon item;
  const int64_t id = CommandId(argument);
  if (id > 0) library_->GetById(id, item);
  if (id <= 0 || item.id != id) {
    ShowInformation(Ansi("好单库中没有这个商品。"));
    return;
  }
  ConversionPipeline& pipeline = host_.Pipeline();
  if (command == "link") {
    LinkCouponLibraryItem(pipeline, item);
  } else {
    if (AddCouponLibraryItem(pipeline, item)) {
      host_.ShowStatus(QStringLiteral("已加入\n素材库"),
                       QStringLiteral("已加入素材库：") + FromAnsi(item.title), false);
    }
  }
}

void CouponLibraryPage::updateGC() {
  if (Library() == nullptr || feed_->Updating()) return;
  if (LibraryDamaged() && !OfferFreshLibrary()) return;
  feed_->Update(Source());
}

void CouponLibraryPage::TimerTick() {
  if (Library() == nullptr) return;
  feed_->Tick(Source(), NowLocal());
}

bool CouponLibraryPage::LibraryDamaged() {
  // A readable library always has its "lastUpdate", "0" until the first import.
  return !feed_->Importing() && library_->GetConfig("lastUpdate").empty();
}

bool CouponLibraryPage::OfferFreshLibrary() {
  const std::string file = library_->FileName();
  const std::string question = Ansi("好单库文件无法读取，可能已损坏：\r\n") + file +
                               Ansi("\r\n\r\n是否立即重新下载好单库？");
  if (context_.messageBoxes.Present(question, kMessageWarning, kButtonYes | kButtonNo,
                                    Ansi("好单库")) != kIdYes) {
    return false;
  }
  // The damaged file stays beside the new one for whoever wants to look at it.
  library_->Close();
  std::error_code error;
  const std::filesystem::path path(file);
  if (std::filesystem::exists(path, error)) {
    std::filesystem::rename(path, file + ".bad", error);
  } else {
    std::filesystem::create_directories(path.parent_path(), error);
  }
  library_->Search("");
  if (!LibraryDamaged()) return true;
  context_.messageBoxes.Present(
      DownloadErrorText(200, error ? error.message() : Ansi("无法创建") + file), kMessageError,
      kButtonOk, DefaultMessageCaption(kMessageError));
  return false;
}

void CouponLibraryPage::ShowInformation(const std::string& text) {
  context_.messageBoxes.Present(text, kMessageInformation, kButtonOk,
                                DefaultMessageCaption(kMessageInformation));
}

void CouponLibraryPage::Label35Click() {
  if (Library() == nullptr) return;
  // A damaged library has its own question before the update.
  if (!feed_->Updating() && LibraryDamaged()) {
    updateGC();
    return;
  }
  feed_->ManualUpdate(Source());
}

void CouponLibraryPage::Label36Click(ClickLabel* sender) {
  TGoodCoupons* library = Library();
  if (library == nullptr) return;
  // The cards are the category's now, not those of the word searched before.
  Edit3->clearFocus();
  feed_->Category(sender->Tag);
}

void CouponLibraryPage::ImageEx18Click() {
  if (Library() == nullptr) return;
  if (!feed_->Search(ToAnsi(Edit3->text()))) Edit3->setFocus();
}

void CouponLibraryPage::SetStatusLabel(int label, const std::string& text) {
  host_.SetUpdateLabel(label, FromAnsi(text));
}

void CouponLibraryPage::ShowDownloadPage(bool download) {
  host_.ShowUpdatePage(download);
}

void CouponLibraryPage::Updated() {
  const QString when = FromAnsi(FormatDateTime(library_->LastUpdate()));
  host_.ShowStatus(QStringLiteral("好单库已更新\n") + when, QStringLiteral("好单库已更新：") + when,
                   false);
}

void CouponLibraryPage::SetProgress(bool visible, int64_t position, int64_t maximum) {
  host_.SetUpdateProgress(visible, position, maximum);
}

}  // namespace ravonde
