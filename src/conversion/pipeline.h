#pragma once

#include <functional>
#include <string>
#include <vector>

#include "alimama/alimama.h"
#include "alimama/records.h"
#include "base/context.h"
#include "conversion/conver_log.h"
#include "conversion/conversion_page.h"
#include "sending/qq_rich_edit.h"
#include "store/user_settings.h"

namespace ravonde {

class MaterialLibrary;

// The conversion of promotional texts: the conversion page's commands and the pipeline that
// rewrites a text with the user's own links, puts it on the clipboard, shows a log and result
// panels and stores the last product in the material library. Runs on the user-interface
// thread, which keeps pumping while requests that do not depend on each other go out together on
// threads of their own; the results are taken in the order of the links. The settings are those
// of the context's member.
class ConversionPipeline {
 public:
  // The table of token patterns of the enhanced recognition, in the program folder.
  static constexpr const char* kTokenPatternsFile = "TokenPatterns.txt";
  // The largest text a conversion takes, and the most links in it: far above any real post, and
  // a bound on the time and memory a pasted text can cost.
  static constexpr size_t kMaxTextBytes = 1024 * 1024;
  static constexpr size_t kMaxLinks = 200;

  ConversionPipeline(const Context& context, TAlimama& alimama, TQQRichEdit& rich,
                     ConversionPage& page);
  ConversionPipeline(const ConversionPipeline&) = delete;
  ConversionPipeline& operator=(const ConversionPipeline&) = delete;

  // Where converted products are stored. Without one, the library of the context's member;
  // nothing is stored while none is open.
  void SetLibrary(MaterialLibrary* library) { library_ = library; }

  // Set by the coupon library page when it put a text of its own into the source box, so that
  // the start button runs the quick conversion; cleared by every change of the source box.
  bool QuickMode = false;
  TAuction QuickAuction{};

  // Puts a line first in the log list (at most 100 lines kept) and lets the page show it.
  void ConverLog(const std::string& message, int level);
  const TConverLog& Log() const { return log_; }
  // The result panels since the start button last started a run, in the order they came.
  const std::vector<ResultPanel>& ResultPanels() const { return panels_; }

  // Converts a text: true when it was rewritten and put on the clipboard, false when the run
  // stopped (no link, a used-up coupon, an unknown product, a refused promotion link) or a run
  // is already going on. `result` is only cleared.
  bool Conved(const std::string& text, std::string& result);
  bool Conved(const std::string& text);
  // The quick conversion of a text rendered from a known product: the links stay, each
  // optionally followed by a Taobao token and replaced by a short link. False when the text has
  // no link or a run is already going on.
  bool QuickConved(const TAuction& product, const std::string& text, std::string& result);
  bool QuickConved(const TAuction& product, const std::string& text);

  // Handlers of the conversion page: the start button "立即转换(&C)" (true when it converted
  // the source text), the paste button "一键粘贴" and a change of the source box's text.
  bool Start();
  void Paste();
  void SourceTextChanged(const std::string& text);

  // True while Conved or QuickConved runs.
  bool Running() const { return running_; }

  TAlimama& Alimama() { return alimama_; }
  TUserSettings& Config() { return settings_; }
  TQQRichEdit& Rich() { return rich_; }
  ConversionPage& Page() { return page_; }
  const Context& context() const { return context_; }

 private:
  struct Run;
  // A run is not re-entrant: the page lets window messages through while it runs, and a second
  // run started meanwhile by another page's command is refused.
  class RunningGuard {
   public:
    explicit RunningGuard(bool& running) : running_(running) { running_ = true; }
    ~RunningGuard() { running_ = false; }
    RunningGuard(const RunningGuard&) = delete;
    RunningGuard& operator=(const RunningGuard&) = delete;

   private:
    bool& running_;
  };

  // What Conved and QuickConved share: one run at a time, the text's bound, the controls
  // disabled meanwhile, and the end of a run that the pattern engine gave up on.
  bool Guarded(const std::string& text, const std::function<bool()>& run);
  bool RunConved(const std::string& text);
  // False, with the reason logged and kept, for a text above kMaxTextBytes.
  bool WithinBounds(const std::string& text);
  // The enhanced cleaning: the tokens of the program folder's table, each removal logged. The
  // place of the first token removed is kept in the text (kTokenPlace), to put the user's own
  // token there; true when it was.
  bool RemoveTokens(std::string& text);
  bool CouponLink(Run& run, size_t index, const TAuction& product);
  void OtherLink(Run& run, size_t index, const TAuction& product);
  bool ProductLink(Run& run, size_t index, const TAuction& product);
  // Asks for the coupon landing data of the two-in-one step, once a coupon and a product are known.
  void StartTwoInOne(Run& run);
  void ForceTwoInOne(Run& run);
  bool RunQuickConved(const TAuction& product, const std::string& text);
  // The end of a successful run: the text to the clipboard, the product into the library.
  void Finish(const std::string& text, const TAuction& product);
  void AddPanel(const ResultPanel& panel);

  const Context context_;
  TAlimama& alimama_;
  TUserSettings& settings_;
  TQQRichEdit& rich_;
  ConversionPage& page_;
  MaterialLibrary* library_ = nullptr;
  TConverLog log_;
  std::vector<ResultPanel> panels_;
  bool running_ = false;
  // Why the last run failed when it was not the coupon or the product (ANSI); empty otherwise.
  std::string failure_;
};

}  // namespace ravonde
