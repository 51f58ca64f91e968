#pragma once

#include <QComboBox>
#include <QLabel>
#include <QPixmap>
#include <QPushButton>
#include <QWidget>

#include "alimama/records.h"
#include "app/pages/search_page.h"

namespace ravonde {

// The detail pane of the search page: the selected product's picture over its "加载中" panel,
// its title and figures, the coupon box with the chosen coupon's details, and the three
// command buttons. It shows what the page gives it; the page decides what that is.
class ProductDetailPane : public QWidget {
  Q_OBJECT
 public:
  static constexpr int kWidth = 300;

  explicit ProductDetailPane(QWidget* parent);

  // The product's title and figures, no picture, and its coupons in the coupon box with the
  // last one chosen. The page hears of that choice as of any other (currentIndexChanged).
  void ShowProduct(const TAuction& product);
  void ShowCouponDetails(const CouponDetails& details);
  void SetPicture(const QPixmap& picture);
  void RemovePicture();

  QLabel* PanelLoading;
  QLabel* ImageProduct;
  QLabel* LabelItemTitle;
  QLabel* LabelItemPrice;
  QLabel* LabelItemCommission;
  QLabel* LabelItemRate;
  QComboBox* ComboBox5;
  QLabel* LabelCouponMemo;
  QLabel* LabelCouponValid;
  QLabel* LabelCouponSurplus;
  QPushButton* ButtonViewItem;
  QPushButton* ButtonAddToLibrary;
  QPushButton* ButtonConvertLink;

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  QLabel* ValueRow(const char* name, const QString& caption, int top);
};

}  // namespace ravonde
