/*
 * Searches for products by keyword, lists them and opens a detail pane for the selected one, from
 * which it can be viewed, stored or converted. Search fills SearchResults, and rows_ holds the
 * text cells made from it. Each row carries a state index, the product's place in SearchResults,
 * so the rows can be sorted while the products stay where they are. Selecting a row fills the pane
 * and starts a worker for the picture, which comes back through ListView3Image. Waiting lets
 * window messages in, so a pointer into SearchResults must not be kept across a wait.
 */
#include "ui/pages/search_page.h"

#include <QHeaderView>
#include <QImage>
#include <QPointer>
#include <QResizeEvent>
#include <QSignalBlocker>
#include <memory>

#include "alimama/alimama.h"
#include "app/pages/search_page.h"
#include "app/session.h"
#include "base/message_box.h"
#include "base/ui_dispatcher.h"
#include "conversion/template_commands.h"
#include "platform/shell.h"
#include "sending/net_image.h"
#include "ui/artwork.h"
#include "ui/fonts.h"
#include "ui/named.h"
#include "ui/pages/page_host.h"
#include "ui/qt_text.h"

namespace ravonde {
namespace {

constexpr int kSearchBarHeight = 50;
constexpr int kListTop = kSearchBarHeight + 6;
// What the other columns take of the list's width; the first column has the rest.
constexpr int kOtherColumnsWidth = 354;

struct Column {
  const char16_t* caption;
  int width;
  Qt::Alignment alignment;
};
// The order must match the cells of a row. The columns after the first add up to 330 pixels, which
// leaves 24 of kOtherColumnsWidth spare. The first width is only a start, as eventFilter replaces
// it whenever the list is resized.
const Column kResultColumns[kSearchColumns] = {
    {u"商品", 592, Qt::AlignLeft},    {u"单价", 70, Qt::AlignRight},
    {u"佣金", 60, Qt::AlignRight},    {u"比率", 60, Qt::AlignRight},
    {u"优惠券", 100, Qt::AlignRight}, {u"来源", 40, Qt::AlignHCenter}};

// The picture address of a product's 80 x 80 thumbnail.
std::string ThumbnailAddress(const TAuction& product) {
  // The suffix goes behind the full address. The result also serves to recognise the picture when
  // it arrives, so both uses have to go through this function.
  return product.pictUrl + "_80x80.jpg";
}

}  // namespace

// SetPaneWidth places both the list and the pane, so it comes last, and its 0 starts the page with
// the pane closed.
SearchPage::SearchPage(const Context& context, TAlimama& alimama, PageHost& host)
    : context_(context), alimama_(alimama), host_(host) {
  setObjectName("search");
  BuildBar();
  BuildList();
  Panel24 = new ProductDetailPane(this);
  connect(Panel24->ComboBox5, &QComboBox::currentIndexChanged, this, &SearchPage::CouponChange);
  connect(Panel24->ButtonViewItem, &QPushButton::clicked, this, &SearchPage::ViewItemClick);
  connect(Panel24->ButtonAddToLibrary, &QPushButton::clicked, this, &SearchPage::AddToLibraryClick);
  connect(Panel24->ButtonConvertLink, &QPushButton::clicked, this, &SearchPage::ConvertLinkClick);
  SetPaneWidth(0);
}

void SearchPage::BuildBar() {
  auto* bar = Named(new QWidget(this), "PanelSearchBar");
  bar->setGeometry(0, 0, 942, kSearchBarHeight);
  bar->setAutoFillBackground(true);
  QPalette white = bar->palette();
  white.setColor(QPalette::Window, Qt::white);
  bar->setPalette(white);

  Edit1 = Named(new KeywordBox(bar), "Edit1");
  Edit1->setGeometry(14, 11, 300, 28);
  connect(Edit1, &KeywordBox::SearchRequested, this, &SearchPage::Search);

  ImageEx17 = Named(new TImageEx(bar), "ImageEx17");
  ImageEx17->setPixmap(artwork::SearchButton());
  ImageEx17->setGeometry(324, 10, 80, 30);
  ImageEx17->setCursor(Qt::PointingHandCursor);
  connect(ImageEx17, &ClickLabel::OnClick, this, &SearchPage::Search);

  CheckBox1 = Named(new QCheckBox(QStringLiteral("包含优惠券"), bar), "CheckBox1");
  CheckBox1->setGeometry(424, 11, 110, 28);

  LabelMinRate = Named(new QLabel(QStringLiteral("佣金比率"), bar), "LabelMinRate");
  LabelMinRate->setGeometry(546, 11, 60, 28);
  ComboBox1 = Named(new QComboBox(bar), "ComboBox1");
  ComboBox1->addItem(QStringLiteral("不限"));
  ComboBox1->addItem(QStringLiteral("≥5%"));
  // Search passes on the index of the choice, not its text, so the order counts: 0 is no limit, 1
  // is 5%, 2 is 10% and 10 is 90%.
  for (int rate = 10; rate <= 90; rate += 10) ComboBox1->addItem(QStringLiteral("≥%1%").arg(rate));
  ComboBox1->setGeometry(608, 11, 90, 28);

  LabelSource = Named(new QLabel(QStringLiteral("来源"), bar), "LabelSource");
  LabelSource->setGeometry(722, 11, 34, 28);
  ComboBox8 = Named(new QComboBox(bar), "ComboBox8");
  ComboBox8->setGeometry(758, 11, 170, 28);
  ComboBox8->addItem(QStringLiteral("官方"));

  const QFont font = DesignedFont(DesignFont::kYaHei, 13);
  // Reaches only the children made so far, so new controls of the bar belong above it.
  for (QWidget* control : bar->findChildren<QWidget*>()) control->setFont(font);
}

void SearchPage::BuildList() {
  ListView3 = Named(new QTableWidget(0, kSearchColumns, this), "ListView3");
  ListView3->setFont(DesignedFont(DesignFont::kYaHei, 12));
  ListView3->setShowGrid(false);
  ListView3->setSelectionBehavior(QAbstractItemView::SelectRows);
  ListView3->setSelectionMode(QAbstractItemView::SingleSelection);
  ListView3->setEditTriggers(QAbstractItemView::NoEditTriggers);
  ListView3->setWordWrap(false);
  ListView3->setTextElideMode(Qt::ElideRight);
  ListView3->verticalHeader()->hide();
  ListView3->verticalHeader()->setDefaultSectionSize(26);
  // The selection stays visible while the detail pane has the focus.
  QPalette palette = ListView3->palette();
  // The Inactive colours are the ones Qt uses without the focus, so they take over the Active
  // ones.
  for (auto role : {QPalette::Highlight, QPalette::HighlightedText}) {
    palette.setColor(QPalette::Inactive, role, palette.color(QPalette::Active, role));
  }
  ListView3->setPalette(palette);

  QHeaderView* header = ListView3->horizontalHeader();
  header->setSectionsClickable(true);
  header->setHighlightSections(false);
  for (int c = 0; c < kSearchColumns; ++c) {
    auto* item = new QTableWidgetItem(QString::fromUtf16(kResultColumns[c].caption));
    item->setTextAlignment(kResultColumns[c].alignment | Qt::AlignVCenter);
    ListView3->setHorizontalHeaderItem(c, item);
    ListView3->setColumnWidth(c, kResultColumns[c].width);
  }
  connect(header, &QHeaderView::sectionClicked, this, &SearchPage::HeaderClick);
  connect(ListView3, &QTableWidget::itemSelectionChanged, this, &SearchPage::ItemSelected);
  // As a child of the viewport it lies over the rows and leaves the column headers free.
  LabelNothingFound = Named(new QLabel(ListView3->viewport()), "LabelNothingFound");
  LabelNothingFound->setAlignment(Qt::AlignCenter);
  LabelNothingFound->setStyleSheet(QStringLiteral("color: #888888;"));
  LabelNothingFound->hide();
  // Lets the page follow each resize of the list and give the first column its new width.
  ListView3->installEventFilter(this);
}

// Brings back the keyword prompt and builds the source box anew from the plugins of the session,
// with the fixed entry first.
void SearchPage::Reset() {
  Edit1->setText(KeywordBox::Prompt());
  ComboBox8->clear();
  ComboBox8->addItem(QStringLiteral("官方"));
  for (const std::unique_ptr<TPlugin>& plugin : context_.session.Plugins) {
    if (plugin->Kind == kSearchSourcePlugin) {
      // The entry holds a bare pointer, while the session keeps the plugin. When the session's
      // plugins change, the box has to be filled again before its data is used.
      ComboBox8->addItem(FromAnsi(plugin->Name), QVariant::fromValue<void*>(plugin.get()));
    }
  }
  ComboBox8->setCurrentIndex(0);
}

void SearchPage::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  // No layout manages the children, so they are placed again with the pane as wide as it was.
  SetPaneWidth(paneWidth_);
}

bool SearchPage::eventFilter(QObject* watched, QEvent* event) {
  if (watched == ListView3 && event->type() == QEvent::Resize) {
    // The first column takes what the others leave: 942 - 354 = 588 pixels with the pane closed.
    // The event still goes on to the list.
    ListView3->setColumnWidth(0, ListView3->width() - kOtherColumnsWidth);
  }
  return QWidget::eventFilter(watched, event);
}

// Divides the width between list and pane, and 0 hides the pane. On a page 942 wide, a pane of 300
// leaves the list 642 and its first column 288.
void SearchPage::SetPaneWidth(int width) {
  paneWidth_ = width;
  const int listHeight = height() - kListTop;
  ListView3->setGeometry(0, kListTop, this->width() - width, listHeight);
  Panel24->setGeometry(this->width() - width, kListTop, width, listHeight);
  Panel24->setVisible(width > 0);
}

void SearchPage::Search() {
  // Edit1 doubles as the busy flag: SetBusy disables it, so a request that comes in during a
  // search ends here.
  if (!Edit1->isEnabled()) return;
  const std::string keyword(Trim(ToAnsi(Edit1->text())));
  if (keyword.empty()) {
    context_.messageBoxes.Present(Ansi("请输入关键词。"), kMessageError, kButtonOk,
                                  DefaultMessageCaption(kMessageError));
    Edit1->setFocus();
    return;
  }
  // Must come before the first wait, or a second search could start inside this one.
  SetBusy(true);
  // Emptying the list also drops the selection. While the request runs, no handler can then reach
  // into SearchResults, and the fill that follows can't select a new product by an index of the
  // old search.
  rows_.clear();
  FillList();
  LabelNothingFound->hide();
  SetPaneWidth(0);
  // Lets the emptied list and the closed pane paint before the request starts.
  context_.ui.WaitPumping(0);

  const bool couponOnly = CheckBox1->isChecked();
  // The request keeps the window painting while it waits.
  alimama_.SearchItems(keyword, 1, MinRateOfChoice(ComboBox1->currentIndex()), couponOnly,
                       SearchResults);
  // From here on the rows and SearchResults belong together; replacing one without the other would
  // make the state indexes point at the wrong products.
  rows_ = SearchRows(SearchResults, couponOnly);
  FillList();
  // An empty list after a search is an answer, not a blank.
  LabelNothingFound->setText(QStringLiteral("没有找到与“%1”有关的商品。").arg(FromAnsi(keyword)));
  // The label is in no layout, so it is fitted to the viewport's present size each time.
  LabelNothingFound->setGeometry(ListView3->viewport()->rect());
  LabelNothingFound->setVisible(rows_.empty());

  SetBusy(false);
  // Disabling the box took its focus away. It gets it back only if the user has not gone to
  // another page meanwhile.
  if (host_.PageShown(this)) Edit1->setFocus();
}

void SearchPage::FillList() {
  // Filling it again keeps the selected product selected, and is no new choice of the user's.
  const int selected = SelectedIndex();
  // Unblocked, selecting the row again would run ItemSelected, which would fill the pane anew and
  // fetch the picture once more.
  const QSignalBlocker block(ListView3);
  ListView3->clearContents();
  ListView3->setRowCount(static_cast<int>(rows_.size()));
  for (int row = 0; row < static_cast<int>(rows_.size()); ++row) {
    const std::vector<std::string>& cells = rows_[static_cast<size_t>(row)];
    for (int c = 0; c < kSearchColumns; ++c) {
      auto* item = new QTableWidgetItem(FromAnsi(cells[static_cast<size_t>(c)]));
      item->setTextAlignment(kResultColumns[c].alignment | Qt::AlignVCenter);
      if (c == 0) {
        // The state index travels with the first cell, where SelectedIndex reads it back.
        item->setData(Qt::UserRole, StateIndexOfRow(cells));
        item->setToolTip(item->text());
      }
      ListView3->setItem(row, c, item);
    }
    // Compares state indexes, not rows: a product with index 4 that moves from row 0 to row 7 by
    // sorting is selected again in row 7.
    if (selected >= 0 && StateIndexOfRow(cells) == selected) ListView3->selectRow(row);
  }
}

// Sorts only rows_. SearchResults keeps its order, so the state index in each row still leads to
// its product.
void SearchPage::HeaderClick(int column) {
  if (column < 0 || column >= kSearchColumns) return;
  SortListByColumn(rows_, column, sortState_);
  FillList();
}

void SearchPage::SetBusy(bool busy) {
  for (QWidget* control : {static_cast<QWidget*>(Edit1), static_cast<QWidget*>(ImageEx17),
                           static_cast<QWidget*>(CheckBox1), static_cast<QWidget*>(ComboBox1)}) {
    control->setEnabled(!busy);
  }
}

// Returns the place in SearchResults, which after sorting differs from the row number, or -1 when
// nothing is selected.
int SearchPage::SelectedIndex() const {
  const QModelIndexList selected = ListView3->selectionModel()->selectedRows(0);
  if (selected.isEmpty()) return -1;
  const QTableWidgetItem* item = ListView3->item(selected.front().row(), 0);
  return item != nullptr ? item->data(Qt::UserRole).toInt() : -1;
}

// The pointer leads into SearchResults and ends with the next search, so a caller that lets
// messages through has to copy the product first. An index outside the results gives null.
const TAuction* SearchPage::SelectedProduct() const {
  const int index = SelectedIndex();
  if (index < 0 || static_cast<size_t>(index) >= SearchResults.size()) return nullptr;
  return &SearchResults[static_cast<size_t>(index)];
}

void SearchPage::ItemSelected() {
  // Losing the selection leaves the pane as it is.
  const TAuction* product = SelectedProduct();
  if (product == nullptr) return;
  const int index = SelectedIndex();
  // Removes the old picture, and its coupon choice runs CouponChange before it returns.
  Panel24->ShowProduct(*product);
  SetPaneWidth(ProductDetailPane::kWidth);
  // The address and the index are taken before the wait below, because a search let in by it may
  // replace the results product points into.
  const std::string address = ThumbnailAddress(*product);
  context_.ui.WaitPumping(0);

  // The page may be gone when the picture comes; the worker is never cancelled.
  QPointer<SearchPage> page(this);
  auto worker = std::make_unique<TNetImage>(context_, address, [page](TNetImage& sender) {
    if (page) page->ListView3Image(sender);
  });
  // Comes back with the picture, so that ListView3Image can compare it with the selection of that
  // moment.
  worker->Tag = index;
  TNetImage::Start(std::move(worker));
}

void SearchPage::ListView3Image(TNetImage& sender) {
  // A failed download changes nothing, and the pane keeps its loading caption.
  if (sender.Status != 200 || !sender.Picture) return;
  // A state index names a place in the results of one search: the address tells whether the
  // picture is the selected product's or that of an earlier search's product at that place.
  const TAuction* product = SelectedProduct();
  if (product == nullptr || SelectedIndex() != sender.Tag ||
      ThumbnailAddress(*product) != sender.Url) {
    return;
  }
  const Bitmap& bitmap = sender.Picture->bitmap;
  // QImage reads width x height x 4 bytes through a bare pointer, so the buffer must hold exactly
  // that: 25600 bytes for 80 x 80. The cast makes the product a size_t from its first factor on.
  if (bitmap.empty() ||
      bitmap.rgba.size() != static_cast<size_t>(bitmap.width) * bitmap.height * 4) {
    return;
  }
  // This image only borrows the pixels, each line taking width x 4 bytes.
  const QImage image(bitmap.rgba.data(), bitmap.width, bitmap.height, bitmap.width * 4,
                     QImage::Format_RGBA8888);
  // A copy: the worker and its picture end when this returns.
  Panel24->SetPicture(QPixmap::fromImage(image.copy()));
}

// Runs for the user's choice and for the one ShowProduct makes, so the details follow the box in
// both cases.
void SearchPage::CouponChange() {
  Panel24->ShowCouponDetails(
      CouponDetailsOf(CouponOfChoice(SelectedProduct(), Panel24->ComboBox5->currentIndex())));
}

void SearchPage::ViewItemClick() {
  // Without a selected product the click does nothing.
  if (const TAuction* product = SelectedProduct()) OpenInBrowser(context_.shell, product->url);
}

void SearchPage::AddToLibraryClick() {
  const TAuction* selected = SelectedProduct();
  if (selected == nullptr) return;
  // The conversion lets window messages through, and a search meanwhile replaces the results.
  const TAuction product = *selected;
  if (AddSearchProductToLibrary(host_.Pipeline(), &product,
                                CouponOfChoice(&product, Panel24->ComboBox5->currentIndex()))) {
    // Only a successful addition is reported: the short text for the status area and the one with
    // the title as the whole.
    host_.ShowStatus(QStringLiteral("已加入\n素材库"),
                     QStringLiteral("已加入素材库：") + FromAnsi(product.title), false);
  }
}

void SearchPage::ConvertLinkClick() {
  const TAuction* selected = SelectedProduct();
  if (selected == nullptr) return;
  // A copy for the same reason as in AddToLibraryClick; the coupon is looked up in it too, so
  // neither depends on SearchResults during the conversion.
  const TAuction product = *selected;
  ConvertSearchProduct(host_.Pipeline(), &product,
                       CouponOfChoice(&product, Panel24->ComboBox5->currentIndex()));
}

}  // namespace ravonde
