#pragma once

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QTableWidget>
#include <QWidget>

#include "alimama/records.h"
#include "base/context.h"
#include "base/text_helpers.h"
#include "ui/image_ex.h"
#include "ui/pages/keyword_box.h"
#include "ui/pages/product_detail_pane.h"

namespace ravonde {

class TAlimama;
class PageHost;
class TNetImage;

// The product search page "search" of the main window: the keyword box with its filters, the
// result list and the detail pane of the selected product, whose commands hand the product to
// the conversion page.
class SearchPage : public QWidget {
  Q_OBJECT
 public:
  SearchPage(const Context& context, TAlimama& alimama, PageHost& host);

  // The state of a new main window: the keyword box with its prompt, the sources "官方" and the
  // search plug-ins of the session.
  void Reset();
  // The search button and Enter in the keyword box: the first page of the products that match.
  void Search();
  // A picture worker is done: its picture shows when it is the selected product's.
  void ListView3Image(TNetImage& sender);

  // The products of the last search; each list item carries its position here.
  TAuctions SearchResults;

  KeywordBox* Edit1;
  TImageEx* ImageEx17;
  QCheckBox* CheckBox1;
  QLabel* LabelMinRate;
  QComboBox* ComboBox1;
  QLabel* LabelSource;
  QComboBox* ComboBox8;
  QTableWidget* ListView3;
  // Over the list when a search found nothing.
  QLabel* LabelNothingFound;
  ProductDetailPane* Panel24;

 protected:
  void resizeEvent(QResizeEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void BuildBar();
  void BuildList();
  void SetPaneWidth(int width);
  void FillList();
  void HeaderClick(int column);
  void SetBusy(bool busy);
  // The state index of the selected item, -1 without one; its product, nullptr without one.
  int SelectedIndex() const;
  const TAuction* SelectedProduct() const;
  void ItemSelected();
  void CouponChange();
  void ViewItemClick();
  void AddToLibraryClick();
  void ConvertLinkClick();

  const Context context_;
  TAlimama& alimama_;
  PageHost& host_;
  // The list's rows: the cells and, last, the state index.
  ListRows rows_;
  ListSortState sortState_;
  int paneWidth_ = 0;
};

}  // namespace ravonde
