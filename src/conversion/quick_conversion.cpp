// The quick conversion of a text that the program rendered itself from a known product.
#include <unordered_set>

#include "base/codepage.h"
#include "base/regex.h"
#include "conversion/pipeline.h"
#include "conversion/text_steps.h"
#include "platform/system_log.h"
#include "service/short_link.h"

namespace ravonde {

bool ConversionPipeline::QuickConved(const TAuction& product, const std::string& text,
                                     std::string& result) {
  result.clear();
  if (running_) return false;
  if (!WithinBounds(text)) return false;
  RunningGuard guard(running_);
  page_.EnableControls(false);
  bool ok = false;
  try {
    // A copy: the caller may pass QuickAuction itself.
    ok = RunQuickConved(TAuction(product), text);
  } catch (const RegexError& error) {
    ConverLog(Ansi("转换失败：") + error.what(), kLogFailure);
    WriteSystemLog("genURL", error.what(), SystemLogType::kWarning);
  }
  page_.EnableControls(true);
  return ok;
}

bool ConversionPipeline::QuickConved(const TAuction& product, const std::string& text) {
  std::string result;
  return QuickConved(product, text, result);
}

bool ConversionPipeline::RunQuickConved(const TAuction& product, const std::string& text) {
  ConverLog(Ansi("清理内容。"), kLogResult);
  std::string working = CleanBeforeQuickConversion(text);

  ConverLog(Ansi("正在获取链接……"), kLogProgress);
  const TLinks links = TAlimama::FindLinks(working);
  ConverLog(Ansi("发现 ") + std::to_string(links.size()) + Ansi(" 条链接。"), kLogResult);
  if (links.empty()) return false;

  // Every occurrence of a link is done with its first entry; a later entry of the same link
  // would append its token a second time.
  std::unordered_set<std::string> done;
  for (const std::string& link : links) {
    if (!done.insert(link).second) continue;
    TLink current;
    current.clickUrl = link;
    if (settings_.useToken) {
      current.taoToken = alimama_.GetTaoToken(link, product.title, product.pictUrl);
      if (!current.taoToken.empty()) {
        working = ReplaceLink(working, link, link + " " + current.taoToken);
        ConverLog(Ansi("生成淘口令") + current.taoToken + Ansi("。"), kLogResult);
      }
    }
    if (!settings_.sl_2in1.empty()) {
      current.shortLinkUrl = RequestShortLink(context_, link, settings_.sl_2in1, product.title,
                                              current.taoToken, product.pictUrl);
      if (!current.shortLinkUrl.empty()) {
        working = ReplaceLink(working, link, current.shortLinkUrl);
        ConverLog(Ansi("生成短连接") + current.shortLinkUrl + Ansi("。"), kLogResult);
      }
    }
  }
  Finish(working, product);
  return true;
}

}  // namespace ravonde
