#pragma once

#include <QAction>
#include <QListWidget>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QStackedWidget>
#include <QVBoxLayout>
#include <memory>
#include <string>

#include "base/context.h"
#include "conversion/conversion_page.h"

namespace ravonde {

class TAlimama;
class PageHost;
class ConversionPipeline;

// The conversion page "link" of the main window: the source box, the start and paste buttons,
// the log list and the result panels, over the conversion pipeline of the core. The page only
// shows what the pipeline tells it and forwards its controls to it.
class LinkPage : public QWidget, public ConversionPage {
  Q_OBJECT
 public:
  LinkPage(const Context& context, TAlimama& alimama, PageHost& host);
  ~LinkPage() override;

  // The page's pipeline, made on first use: the shared rich content exists only once the
  // program's start-up has made it.
  ConversionPipeline& Pipeline();

  // Source box and its context menu.
  QPlainTextEdit* Memo_old;
  QMenu* PopupMenu1;
  QAction* MenuPaste;
  QAction* MenuSelectAll;
  QAction* MenuCut;
  QAction* MenuCopy;
  QPushButton* Button1;
  QPushButton* Button2;
  // Result area: page "log" with the log list, page "out" with the result panels.
  QStackedWidget* Notebook4;
  QListWidget* ListView1;
  QScrollArea* ScrollBox1;

  // ConversionPage
  std::string SourceText() override;
  void SetSourceText(const std::string& text) override;
  void FocusSource() override;
  void EnableControls(bool enabled) override;
  void EnableStartButton(bool enabled) override;
  void LogChanged(const TConverLog& log) override;
  void ShowResultArea(ResultArea area) override;
  void AddResultPanel(const ResultPanel& panel) override;
  void ClearResultPanels() override;
  void ProcessMessages() override;
  void ShowMainPage(MainPage page) override;
  bool ConversionPageShown() override;
  int ShowMessage(const std::string& text, MessageKind kind, unsigned buttons) override;
  void SendQQWX() override;

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void BuildSourceBox();
  void BuildResultArea();
  void Button1Click();
  void Button2Click();
  void Memo_oldChange();

  const Context context_;
  TAlimama& alimama_;
  PageHost& host_;
  std::unique_ptr<ConversionPipeline> pipeline_;
  QWidget* panels_;
  QVBoxLayout* panelLayout_;
};

}  // namespace ravonde
