#pragma once

#include <string>
#include <vector>

#include "base/codepage.h"
#include "conversion/conversion_page.h"
#include "conversion/pipeline.h"

namespace ravonde::testing {

struct PageMessage {
  std::string text;  // ANSI
  MessageKind kind;
  unsigned buttons;
};

// The conversion page of the tests: remembers what the pipeline did to it.
class RecordingPage : public ConversionPage {
 public:
  // Runs the pipeline's change handler when the text is set, as the desktop page does.
  ConversionPipeline* pipeline = nullptr;

  std::string source;
  bool controlsEnabled = true;
  bool startEnabled = true;
  int focused = 0;
  ResultArea area = ResultArea::kLog;
  std::vector<ConverLogEntry> log;  // as shown, newest first
  // Whether the three controls were disabled when each line came.
  std::vector<bool> disabledAtLine;
  std::vector<ResultPanel> panels;
  int processed = 0;
  std::vector<MainPage> pagesShown;
  bool conversionPageShown = true;
  std::vector<PageMessage> messages;
  int answer = kIdNo;
  int sends = 0;

  std::string SourceText() override { return source; }
  void SetSourceText(const std::string& text) override {
    source = text;
    if (pipeline != nullptr) pipeline->SourceTextChanged(text);
  }
  void FocusSource() override { ++focused; }
  void EnableControls(bool enabled) override { controlsEnabled = enabled; }
  void EnableStartButton(bool enabled) override { startEnabled = enabled; }
  void LogChanged(const TConverLog& changed) override {
    log.assign(changed.Entries().begin(), changed.Entries().end());
    disabledAtLine.push_back(!controlsEnabled);
  }
  void ShowResultArea(ResultArea shown) override { area = shown; }
  void AddResultPanel(const ResultPanel& panel) override { panels.push_back(panel); }
  void ClearResultPanels() override { panels.clear(); }
  void ProcessMessages() override { ++processed; }
  void ShowMainPage(MainPage page) override {
    pagesShown.push_back(page);
    conversionPageShown = page == MainPage::kConversion;
  }
  bool ConversionPageShown() override { return conversionPageShown; }
  int ShowMessage(const std::string& text, MessageKind kind, unsigned buttons) override {
    messages.push_back({text, kind, buttons});
    return answer;
  }
  void SendQQWX() override { ++sends; }

  // The log's messages in the order they were written, in UTF-8.
  std::vector<std::string> LogLines() const {
    std::vector<std::string> lines;
    for (auto it = log.rbegin(); it != log.rend(); ++it)
      lines.push_back(AnsiToUtf8Text(it->message));
    return lines;
  }
};

}  // namespace ravonde::testing
