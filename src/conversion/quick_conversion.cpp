// The quick conversion of a text that the program rendered itself from a known product.
#include <unordered_set>

#include "base/codepage.h"
#include "conversion/ordered_steps.h"
#include "conversion/pipeline.h"
#include "conversion/text_steps.h"
#include "service/short_link.h"

namespace ravonde {

bool ConversionPipeline::QuickConved(const TAuction& product, const std::string& text,
                                     std::string& result) {
  result.clear();
  // A copy: the caller may pass QuickAuction itself.
  return Guarded(text,
                 [this, copy = TAuction(product), &text] { return RunQuickConved(copy, text); });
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
  // would append its token a second time. Each link's token and short link need nothing of the
  // other links: all of them go out together, and their results are taken in the links' order.
  struct Links {
    std::string token;
    std::string shortLink;  // empty when none was asked for
  };
  OrderedSteps steps(context_.ui);
  std::unordered_set<std::string> done;
  for (const std::string& link : links) {
    if (!done.insert(link).second) continue;
    steps.MakeRoom();
    auto got = StartRequest([this, link, product, useToken = settings_.useToken,
                             domain = settings_.sl_2in1] {
      Links result;
      // The short link carries the token: the two go out one after the other.
      if (useToken) result.token = alimama_.GetTaoToken(link, product.title, product.pictUrl);
      if (!domain.empty()) {
        result.shortLink =
            RequestShortLink(context_, link, domain, product.title, result.token, product.pictUrl);
      }
      return result;
    });
    steps.Then(
        [this, &working, link, got] {
          const Links& result = got.get();
          if (!result.token.empty()) {
            working = ReplaceLink(working, link, link + " " + result.token);
            ConverLog(Ansi("生成淘口令") + result.token + Ansi("。"), kLogResult);
          }
          if (!result.shortLink.empty()) {
            working = ReplaceLink(working, link, result.shortLink);
            ConverLog(Ansi("生成短连接") + result.shortLink + Ansi("。"), kLogResult);
          }
        },
        [got] { return Answered(got); });
  }
  steps.ApplyAll();
  Finish(working, product);
  return true;
}

}  // namespace ravonde
