/*
 * Lays out the detail pane at fixed places and fills it with the product, coupon details and
 * picture handed to it. ShowProduct clears what belonged to the product before and then chooses a
 * coupon, whose signal lets the page answer with ShowCouponDetails. The picture comes separately
 * through SetPicture, as it may arrive later or not at all.
 */
#include "ui/pages/product_detail_pane.h"

#include <QPainter>
#include <QSignalBlocker>

#include "ui/fonts.h"
#include "ui/named.h"
#include "ui/qt_text.h"

namespace ravonde {
namespace {

constexpr int kMargin = 14;
constexpr int kPicture = 80;
constexpr int kCaptionWidth = 44;
constexpr int kRowHeight = 24;
const QColor kBorder(0xE3, 0xE6, 0xE5);
const QColor kPrice(0xFF, 0x50, 0x00);
const QColor kQuiet(0xA0, 0xA3, 0xA2);

// A label draws its text in the WindowText role. The palette is changed as a copy, so the widget's
// other colours stay.
void SetTextColour(QWidget* widget, const QColor& colour) {
  QPalette palette = widget->palette();
  palette.setColor(QPalette::WindowText, colour);
  widget->setPalette(palette);
}

}  // namespace

// Stacks the rows by moving top downwards: the figures start at 14 + 80 + 12 = 106 and the buttons
// end up at 310.
ProductDetailPane::ProductDetailPane(QWidget* parent) : QWidget(parent) {
  setObjectName("Panel24");
  setAutoFillBackground(true);
  QPalette white = palette();
  white.setColor(QPalette::Window, Qt::white);
  setPalette(white);
  setFont(DesignedFont(DesignFont::kYaHei, 13));

  PanelLoading = Named(new QLabel(QStringLiteral("加载中"), this), "PanelLoading");
  PanelLoading->setGeometry(kMargin, kMargin, kPicture, kPicture);
  PanelLoading->setAlignment(Qt::AlignCenter);
  PanelLoading->setFrameShape(QFrame::Box);
  PanelLoading->setFont(DesignedFont(DesignFont::kYaHei, 12));
  SetTextColour(PanelLoading, kQuiet);
  // A child of the loading panel and of its size, so it covers the caption while shown and
  // uncovers it when hidden.
  ImageProduct = Named(new QLabel(PanelLoading), "ImageProduct");
  ImageProduct->setGeometry(0, 0, kPicture, kPicture);
  ImageProduct->setScaledContents(true);
  ImageProduct->hide();

  const int titleLeft = kMargin + kPicture + 10;
  LabelItemTitle = Named(new QLabel(this), "LabelItemTitle");
  // With the margins and the picture taken off, 300 - 14 - 104 leaves 182 pixels for the title.
  LabelItemTitle->setGeometry(titleLeft, kMargin - 2, kWidth - kMargin - titleLeft, kPicture + 4);
  LabelItemTitle->setWordWrap(true);
  LabelItemTitle->setAlignment(Qt::AlignLeft | Qt::AlignTop);
  LabelItemTitle->setFont(DesignedFont(DesignFont::kYaHei, 13, true));
  SetTextColour(LabelItemTitle, QColor(0x33, 0x33, 0x33));

  int top = kMargin + kPicture + 12;
  LabelItemPrice = ValueRow("LabelItemPrice", QStringLiteral("单价："), top);
  SetTextColour(LabelItemPrice, kPrice);
  // The addition happens before the call, so top already names this row and the next one builds on
  // it.
  LabelItemCommission = ValueRow("LabelItemCommission", QStringLiteral("佣金："), top += 26);
  LabelItemRate = ValueRow("LabelItemRate", QStringLiteral("比率："), top += 26);

  top += 28;
  auto* couponCaption = new QLabel(QStringLiteral("优惠："), this);
  couponCaption->setGeometry(kMargin, top + 1, kCaptionWidth, kRowHeight);
  ComboBox5 = Named(new QComboBox(this), "ComboBox5");
  ComboBox5->setGeometry(kMargin + kCaptionWidth, top, kWidth - 2 * kMargin - kCaptionWidth, 26);

  LabelCouponMemo = ValueRow("LabelCouponMemo", QStringLiteral("说明："), top += 32);
  LabelCouponValid = ValueRow("LabelCouponValid", QStringLiteral("有效："), top += 26);
  LabelCouponSurplus = ValueRow("LabelCouponSurplus", QStringLiteral("剩余："), top += 26);

  top += 40;
  const int gap = 8;
  // (300 - 28 - 16) / 3 gives 85 pixels a button; the remainder of one pixel stays at the right
  // edge.
  const int buttonWidth = (kWidth - 2 * kMargin - 2 * gap) / 3;
  ButtonViewItem = Named(new QPushButton(QStringLiteral("查看商品"), this), "ButtonViewItem");
  ButtonAddToLibrary =
      Named(new QPushButton(QStringLiteral("加入素材库"), this), "ButtonAddToLibrary");
  ButtonConvertLink =
      Named(new QPushButton(QStringLiteral("转换商品链接"), this), "ButtonConvertLink");
  int left = kMargin;
  for (QPushButton* button : {ButtonViewItem, ButtonAddToLibrary, ButtonConvertLink}) {
    button->setGeometry(left, top, buttonWidth, 32);
    button->setFont(DesignedFont(DesignFont::kYaHei, 12));
    left += buttonWidth + gap;
  }
}

// Only the value label is returned, since the caption never changes; the pane owns both. The dash
// stands until the first product is shown.
QLabel* ProductDetailPane::ValueRow(const char* name, const QString& caption, int top) {
  auto* captionLabel = new QLabel(caption, this);
  captionLabel->setGeometry(kMargin, top, kCaptionWidth, kRowHeight);
  auto* value = Named(new QLabel(QStringLiteral("-"), this), name);
  value->setGeometry(kMargin + kCaptionWidth, top, kWidth - 2 * kMargin - kCaptionWidth,
                     kRowHeight);
  return value;
}

void ProductDetailPane::ShowProduct(const TAuction& product) {
  // The cells come in the order of the search list's columns, title first, so 1 to 3 are price,
  // commission and rate.
  const std::vector<std::string> cells = SearchCells(product);
  LabelItemTitle->setText(FromAnsi(product.title));
  LabelItemPrice->setText(FromAnsi(cells[1]));
  LabelItemCommission->setText(FromAnsi(cells[2]));
  LabelItemRate->setText(FromAnsi(cells[3]));
  RemovePicture();
  {
    // Filling the box is no choice of the user's; the last entry is.
    const QSignalBlocker block(ComboBox5);
    ComboBox5->clear();
    for (const std::string& entry : CouponBoxEntries(product)) ComboBox5->addItem(FromAnsi(entry));
    // Adding the first entry made it current. Back at -1, the choice below is a change even when
    // the box has a single entry, and so is signalled.
    ComboBox5->setCurrentIndex(-1);
  }
  // Without coupons the index below stays -1 and no signal comes, so the old details have to be
  // emptied here.
  ShowCouponDetails({});
  // Runs after the blocker has ended, so the page hears it: with three entries it chooses index 2.
  ComboBox5->setCurrentIndex(ComboBox5->count() - 1);
}

void ProductDetailPane::ShowCouponDetails(const CouponDetails& details) {
  LabelCouponMemo->setText(FromAnsi(details.memo));
  LabelCouponValid->setText(FromAnsi(details.validity));
  LabelCouponSurplus->setText(FromAnsi(details.surplus));
}

void ProductDetailPane::SetPicture(const QPixmap& picture) {
  ImageProduct->setPixmap(picture);
  ImageProduct->show();
}

// Hiding brings the loading caption back, and clearing drops the old pixmap so that it can't
// reappear.
void ProductDetailPane::RemovePicture() {
  ImageProduct->hide();
  ImageProduct->clear();
}

void ProductDetailPane::paintEvent(QPaintEvent* event) {
  QWidget::paintEvent(event);
  QPainter p(this);
  p.setPen(kBorder);
  // A line one pixel wide down the left edge parts the pane from the list beside it.
  p.drawLine(0, 0, 0, height() - 1);
}

}  // namespace ravonde
