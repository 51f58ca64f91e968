/*
 * Shows the source text, the log and the result panels of the link conversion, and passes the
 * user's actions to a ConversionPipeline that gets this page as its view. Clicks lead to Start or
 * Paste and each text change to SourceTextChanged; the remaining methods let the pipeline read the
 * box, switch the controls and show its outcome. The pipeline is made on first use and needs the
 * session's shared rich content by then. Text is converted between Qt's form and the core's in
 * SourceText and SetSourceText.
 */
#include "ui/pages/link_page.h"

#include <QKeyEvent>
#include <QSignalBlocker>
#include <stdexcept>

#include "app/session.h"
#include "base/codepage.h"
#include "base/ui_dispatcher.h"
#include "conversion/pipeline.h"
#include "ui/pages/page_host.h"
#include "ui/pages/result_panel_widget.h"
#include "ui/qt_text.h"

namespace ravonde {
namespace {

const QColor kFailureText(0xC0, 0x20, 0x20);

int NotebookPageOf(MainPage page) {
  switch (page) {
    case MainPage::kConversion:
      return kPageLink;
    case MainPage::kSearch:
      return kPageSearch;
    case MainPage::kCouponLibrary:
      return kPageGoodCoupon;
  }
  // Reached only by a value outside the enumeration; the conversion page stands in for it.
  return kPageLink;
}

// A page of the notebook with that name, filled by one widget.
void AddNotebookPage(QStackedWidget* notebook, const char* name, QWidget* content) {
  // Made without a parent: the layout gives the content to the page, and addWidget gives the page
  // to the notebook, which then owns both.
  auto* page = new QWidget;
  page->setObjectName(name);
  auto* layout = new QVBoxLayout(page);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->addWidget(content);
  notebook->addWidget(page);
}

}  // namespace

LinkPage::LinkPage(const Context& context, TAlimama& alimama, PageHost& host)
    : context_(context), alimama_(alimama), host_(host) {
  setObjectName("link");
  BuildSourceBox();
  BuildResultArea();
}

// Defined here, where pipeline.h has made ConversionPipeline a complete type that can be deleted.
LinkPage::~LinkPage() = default;

// Makes the pipeline once and returns the same one afterwards. A throw leaves pipeline_ empty, so
// a later call tries again. Typing in the source box ends up here too, so the rich content has to
// exist before the page is used.
ConversionPipeline& LinkPage::Pipeline() {
  if (!pipeline_) {
    if (!context_.session.QQRichEdit) {
      throw std::logic_error("the conversion page needs the shared rich content");
    }
    pipeline_ = std::make_unique<ConversionPipeline>(context_, alimama_,
                                                     *context_.session.QQRichEdit, *this);
  }
  return *pipeline_;
}

void LinkPage::BuildSourceBox() {
  Memo_old = new QPlainTextEdit(this);
  Memo_old->setObjectName("Memo_old");
  Memo_old->setGeometry(10, 10, 520, 420);
  Memo_old->setPlaceholderText(
      QStringLiteral("复制推广文案后点击“一键粘贴”（或在这里按 Ctrl+V），再点击“立即转换”：\n"
                     "其中的链接会换成您自己的推广链接和淘口令，结果复制到剪贴板并存入素材库。"));
  // Makes a right click emit customContextMenuRequested, which opens PopupMenu1 below, in place of
  // the box's built-in menu.
  Memo_old->setContextMenuPolicy(Qt::CustomContextMenu);
  // Ctrl+V and Ctrl+A are the menu's, not the text box's own paste and select.
  Memo_old->installEventFilter(this);
  connect(Memo_old, &QPlainTextEdit::textChanged, this, &LinkPage::Memo_oldChange);

  PopupMenu1 = new QMenu(this);
  PopupMenu1->setObjectName("PopupMenu1");
  // The menu entry, Ctrl+V through the event filter and Button2 all end in the pipeline's Paste.
  MenuPaste = PopupMenu1->addAction(QStringLiteral("一键粘贴(&P)"), this, &LinkPage::Button2Click);
  MenuPaste->setShortcut(QKeySequence::Paste);
  MenuSelectAll =
      PopupMenu1->addAction(QStringLiteral("全选(&A)"), Memo_old, &QPlainTextEdit::selectAll);
  MenuSelectAll->setShortcut(QKeySequence::SelectAll);
  MenuCut = PopupMenu1->addAction(QStringLiteral("剪切(&T)"), Memo_old, &QPlainTextEdit::cut);
  MenuCut->setShortcut(QKeySequence::Cut);
  MenuCopy = PopupMenu1->addAction(QStringLiteral("复制(&C)"), Memo_old, &QPlainTextEdit::copy);
  MenuCopy->setShortcut(QKeySequence::Copy);
  // Nothing enables these two.
  MenuCut->setEnabled(false);
  MenuCopy->setEnabled(false);
  connect(Memo_old, &QWidget::customContextMenuRequested, this,
          [this](const QPoint& at) { PopupMenu1->popup(Memo_old->mapToGlobal(at)); });

  Button2 = new QPushButton(QStringLiteral("一键粘贴"), this);
  Button2->setObjectName("Button2");
  Button2->setGeometry(10, 440, 120, 36);
  connect(Button2, &QPushButton::clicked, this, &LinkPage::Button2Click);

  Button1 = new QPushButton(QStringLiteral("立即转换(&C)"), this);
  Button1->setObjectName("Button1");
  Button1->setGeometry(410, 440, 120, 36);
  Button1->setDefault(true);
  // Nothing to convert yet.
  Button1->setEnabled(false);
  connect(Button1, &QPushButton::clicked, this, &LinkPage::Button1Click);
}

void LinkPage::BuildResultArea() {
  Notebook4 = new QStackedWidget(this);
  Notebook4->setObjectName("Notebook4");
  Notebook4->setGeometry(545, 10, 387, 466);

  ListView1 = new QListWidget;
  ListView1->setObjectName("ListView1");
  // ShowResultArea selects by index, so the log has to be added first, as 0, and the panels
  // second, as 1.
  AddNotebookPage(Notebook4, "log", ListView1);

  ScrollBox1 = new QScrollArea;
  ScrollBox1->setObjectName("ScrollBox1");
  ScrollBox1->setWidgetResizable(true);
  ScrollBox1->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  panels_ = new QWidget;
  panels_->setObjectName("ScrollBox1Panels");
  panelLayout_ = new QVBoxLayout(panels_);
  panelLayout_->setContentsMargins(0, 0, 0, 0);
  panelLayout_->setSpacing(0);
  // This stretch has to stay the last item of the layout; AddResultPanel counts on it.
  panelLayout_->addStretch(1);
  ScrollBox1->setWidget(panels_);
  AddNotebookPage(Notebook4, "out", ScrollBox1);
}

void LinkPage::Button1Click() {
  Pipeline().Start();
}

void LinkPage::Button2Click() {
  Pipeline().Paste();
}

void LinkPage::Memo_oldChange() {
  Pipeline().SourceTextChanged(SourceText());
}

bool LinkPage::eventFilter(QObject* watched, QEvent* event) {
  if (watched == Memo_old && event->type() == QEvent::KeyPress) {
    auto* key = static_cast<QKeyEvent*>(event);
    if (key->matches(QKeySequence::Paste)) {
      MenuPaste->trigger();
      // True ends the key press here; otherwise the text box would act on it as well and paste
      // twice.
      return true;
    }
    if (key->matches(QKeySequence::SelectAll)) {
      MenuSelectAll->trigger();
      return true;
    }
  }
  return QWidget::eventFilter(watched, event);
}

std::string LinkPage::SourceText() {
  // The core's texts break lines with CR LF.
  QString text = Memo_old->toPlainText();
  // Qt gives plain line feeds, so "a\nb" becomes "a\r\nb". SetSourceText does the reverse.
  text.replace('\n', QStringLiteral("\r\n"));
  return ToAnsi(text);
}

void LinkPage::SetSourceText(const std::string& text) {
  QString shown = FromAnsi(text);
  shown.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
  {
    // Replacing the text can emit textChanged. With the signal held back, the direct call after
    // the block tells the pipeline exactly once, even if the new text equals the old.
    const QSignalBlocker quiet(Memo_old);
    Memo_old->setPlainText(shown);
  }
  Memo_oldChange();
}

void LinkPage::FocusSource() {
  Memo_old->setFocus();
}

void LinkPage::EnableControls(bool enabled) {
  Memo_old->setEnabled(enabled);
  // A conversion may have emptied the box: nothing to convert then.
  Button1->setEnabled(enabled && !Memo_old->toPlainText().trimmed().isEmpty());
  Button2->setEnabled(enabled);
}

void LinkPage::EnableStartButton(bool enabled) {
  // Takes the caller's word without looking at the text, unlike EnableControls, which also asks
  // for something other than white space in the box.
  Button1->setEnabled(enabled);
}

void LinkPage::LogChanged(const TConverLog& log) {
  // The list is rebuilt from the whole log on each change, so it needs no record of what it
  // already shows.
  ListView1->clear();
  for (const ConverLogEntry& entry : log.Entries()) {
    auto* item = new QListWidgetItem(FromAnsi(entry.message), ListView1);
    item->setData(Qt::UserRole, entry.level);
    if (entry.level == kLogFailure) item->setForeground(kFailureText);
  }
  // Lets the new lines appear while a conversion is still running. It comes after the loop, so no
  // entry is being read when other events are handled.
  ProcessMessages();
}

void LinkPage::ShowResultArea(ResultArea area) {
  Notebook4->setCurrentIndex(area == ResultArea::kLog ? 0 : 1);
}

void LinkPage::AddResultPanel(const ResultPanel& panel) {
  // Before the stretch that keeps the panels at the top.
  auto* widget = new ResultPanelWidget(panel, panels_);
  // With two panels present the count is 3, the stretch included, so the new one goes in at 2,
  // below the others.
  panelLayout_->insertWidget(panelLayout_->count() - 1, widget);
  // A child created after its parent is on screen starts out hidden.
  widget->show();
}

void LinkPage::ClearResultPanels() {
  // findChildren returns a list of its own, so deleting panels does not disturb the loop. The
  // stretch is no widget and stays.
  for (ResultPanelWidget* panel : panels_->findChildren<ResultPanelWidget*>()) delete panel;
}

void LinkPage::ProcessMessages() {
  context_.ui.WaitPumping(0);
}

void LinkPage::ShowMainPage(MainPage page) {
  host_.ShowPage(NotebookPageOf(page));
}

bool LinkPage::ConversionPageShown() {
  return host_.PageShown(this);
}

int LinkPage::ShowMessage(const std::string& text, MessageKind kind, unsigned buttons) {
  // The caption follows from the kind, and the return value is the answer the box gave.
  return context_.messageBoxes.Present(text, kind, buttons, DefaultMessageCaption(kind));
}

void LinkPage::SendQQWX() {
  host_.Send(true, true);
}

}  // namespace ravonde
