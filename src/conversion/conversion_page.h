#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "base/message_box.h"
#include "conversion/conver_log.h"

namespace ravonde {

// A colour of a result panel.
struct PanelColour {
  uint8_t red = 0;
  uint8_t green = 0;
  uint8_t blue = 0;

  friend bool operator==(const PanelColour&, const PanelColour&) = default;
};

// One label of a result panel, placed at (left, top) inside it.
struct PanelLabel {
  int left = 8;
  int top = 8;
  int width = 0;  // 0: the label sizes itself to its text
  std::string text;

  friend bool operator==(const PanelLabel&, const PanelLabel&) = default;
};

// A borderless panel of the result area, aligned to its top: what a coupon or a product of a
// run looked like. The page builds its widget from this description.
struct ResultPanel {
  enum class Kind { kCoupon, kProduct };

  Kind kind = Kind::kProduct;
  int height = 0;
  PanelColour colour;
  std::optional<PanelColour> textColour;  // none: the window's text colour
  std::vector<PanelLabel> labels;

  friend bool operator==(const ResultPanel&, const ResultPanel&) = default;
};

// The two pages of the result area: the log list and the result panels.
enum class ResultArea { kLog, kOut };

// Pages of the main notebook that the conversion commands show.
enum class MainPage { kConversion, kSearch, kCouponLibrary };

// The conversion page's controls as the conversion sees them. The desktop page implements it
// with its widgets, the command-line tool and the tests with plain code. Called on the
// user-interface thread only.
class ConversionPage {
 public:
  virtual ~ConversionPage() = default;

  // The source box.
  virtual std::string SourceText() = 0;
  // Sets the source box's text; the page then runs the pipeline's SourceTextChanged, as a
  // change by the user does.
  virtual void SetSourceText(const std::string& text) = 0;
  virtual void FocusSource() = 0;
  // The source box, the start button and the paste button together.
  virtual void EnableControls(bool enabled) = 0;
  // The start button alone (while the source box is empty it is disabled).
  virtual void EnableStartButton(bool enabled) = 0;

  // A line was put first in the log list; the list is shown as it now is (newest first, the
  // oldest beyond the limit gone). The page repaints and lets pending window messages be
  // processed, so that the log shows during a run.
  virtual void LogChanged(const TConverLog& log) = 0;
  virtual void ShowResultArea(ResultArea area) = 0;
  // The panels are kept by the pipeline; the page adds one widget per panel, each below the
  // ones before it, and frees them all on ClearResultPanels.
  virtual void AddResultPanel(const ResultPanel& panel) = 0;
  virtual void ClearResultPanels() = 0;
  // Lets pending window messages be processed.
  virtual void ProcessMessages() = 0;

  virtual void ShowMainPage(MainPage page) = 0;
  // True while the conversion page is the page of the main notebook that shows.
  virtual bool ConversionPageShown() = 0;

  // Message boxes of the conversion, the send question included; the id of the pressed button.
  virtual int ShowMessage(const std::string& text, MessageKind kind, unsigned buttons) = 0;
  // SendQQWX(true, true): sends the shared rich content to every QQ and WeChat target.
  virtual void SendQQWX() = 0;
};

}  // namespace ravonde
