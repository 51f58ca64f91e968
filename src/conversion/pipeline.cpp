#include "conversion/pipeline.h"

#include <optional>
#include <unordered_map>

#include "alimama/link_address.h"
#include "base/codepage.h"
#include "base/regex.h"
#include "base/text_helpers.h"
#include "conversion/ordered_steps.h"
#include "conversion/result_panels.h"
#include "conversion/text_steps.h"
#include "conversion/token_patterns.h"
#include "platform/folders.h"
#include "platform/system_log.h"
#include "service/short_link.h"
#include "store/member_session.h"

namespace ravonde {
namespace {

// Stands in the working text where the first author's first token was, until the user's own
// token takes its place. A control character: no link, pattern or replacement takes it along.
constexpr std::string_view kTokenPlace = "\x1A";
// Stands in the working text for the product's own link while the two-in-one link is sure to
// take its place, so that the short link it would need is never asked for.
constexpr std::string_view kOwnLinkPlace = "\x1B";
// What the table calls the codes that share texts carry beside a link or a token (UTF-8).
constexpr std::string_view kShareCodeName = "分享码";

}  // namespace

// The state of one run of Conved.
struct ConversionPipeline::Run {
  explicit Run(UiDispatcher& ui) : steps(ui) {}

  std::string text;
  // Every link found, in order; a converted link's entry holds the text that replaced it.
  TLinks links;
  TCoupon coupon;  // of the last coupon page link
  TAuction saved;  // the last product converted; id -1 until there is one
  std::string couponActivityId;
  int64_t forcedId = 0;
  std::string forcedTitle;
  std::string forcedPicture;
  size_t forcedIndex = 0;
  // Nothing sets it yet: the two-in-one link is an ordinary one (not a bridge one).
  bool bridge = false;
  // Links whose entry got a replacement: a run that converted none did nothing of use.
  size_t converted = 0;
  // The text holds kTokenPlace; the user's token that goes there (the last product's, or the
  // two-in-one link's), empty until there is one.
  bool tokenPlace = false;
  std::string placedToken;
  // The coupon landing data of the two-in-one step, asked for as soon as a coupon and a product
  // are known; no value when the platform refused.
  std::shared_future<std::optional<TAuction>> twoInOne;
  // Last: its destruction waits for the requests that the steps and the state above name.
  OrderedSteps steps;

  void Log(const std::string& message, int level, ConversionPipeline& pipeline) {
    steps.Then([&pipeline, message, level] { pipeline.ConverLog(message, level); });
  }

  bool ReadyForTwoInOne(const TUserSettings& settings) const {
    return settings.All2in1 && !couponActivityId.empty() && forcedId > 0;
  }
};

ConversionPipeline::ConversionPipeline(const Context& context, TAlimama& alimama, TQQRichEdit& rich,
                                       ConversionPage& page)
    : context_(context),
      alimama_(alimama),
      settings_(context.member.Settings),
      rich_(rich),
      page_(page) {}

void ConversionPipeline::ConverLog(const std::string& message, int level) {
  log_.Add(message, level);
  page_.LogChanged(log_);
}

void ConversionPipeline::AddPanel(const ResultPanel& panel) {
  panels_.push_back(panel);
  page_.AddResultPanel(panel);
}

bool ConversionPipeline::WithinBounds(const std::string& text) {
  failure_.clear();
  if (text.size() <= kMaxTextBytes) return true;
  failure_ = Ansi("转换失败！内容超过 " + std::to_string(kMaxTextBytes / 1024 / 1024) +
                  " MB，请分段转换。");
  ConverLog(failure_, kLogFailure);
  return false;
}

bool ConversionPipeline::Guarded(const std::string& text, const std::function<bool()>& run) {
  if (running_) return false;
  if (!WithinBounds(text)) return false;
  RunningGuard guard(running_);
  page_.EnableControls(false);
  bool ok = false;
  try {
    ok = run();
  } catch (const RegexError& error) {
    // A text that the pattern engine gives up on is not converted rather than half converted.
    ConverLog(Ansi("转换失败：") + error.what(), kLogFailure);
    WriteSystemLog("genURL", error.what(), SystemLogType::kWarning);
  }
  page_.EnableControls(true);
  return ok;
}

bool ConversionPipeline::Conved(const std::string& text, std::string& result) {
  result.clear();
  return Guarded(text, [&] { return RunConved(text); });
}

bool ConversionPipeline::Conved(const std::string& text) {
  std::string result;
  return Conved(text, result);
}

bool ConversionPipeline::RemoveTokens(std::string& text) {
  const TokenTable table = TokenTable::Load(ProgramFolder(context_.settings) + kTokenPatternsFile);
  for (const std::string& problem : table.Problems()) {
    ConverLog(Ansi("识别规则有误，" + problem), kLogFailure);
  }
  std::vector<TokenRemoval> removed;
  const bool placeFree = text.find(kTokenPlace) == std::string::npos;
  try {
    text = table.Remove(text, removed);
  } catch (const TokenPatternError& error) {
    failure_ = Ansi("转换失败！识别规则文件 " + std::string(kTokenPatternsFile) + " 第" +
                    std::to_string(error.line) + "行（" + error.name +
                    "）无法执行，是规则有误，请修改或删除这一行。");
    ConverLog(failure_, kLogFailure);
    throw;
  }
  for (const TokenRemoval& removal : removed) {
    ConverLog(Ansi("剔除" + removal.name + "：") + removal.text, kLogResult);
  }
  if (!placeFree) return false;
  // A share code is no token: the user's token goes where the first token was.
  size_t taken = 0;  // bytes removed before that token
  for (const TokenRemoval& removal : removed) {
    if (removal.name != kShareCodeName) {
      text.insert(removal.at - taken, kTokenPlace);
      return true;
    }
    taken += removal.text.size();
  }
  return false;
}

bool ConversionPipeline::RunConved(const std::string& text) {
  Run run(context_.ui);
  const bool enhanced = settings_.EnhancedRecognition;
  ConverLog(Ansi("清理内容。"), kLogResult);
  run.text = text;
  // The table first: a token in another form can hold one of the yen-sign tokens below.
  if (enhanced) run.tokenPlace = RemoveTokens(run.text);
  run.text = CleanBeforeConversion(run.text);

  ConverLog(Ansi("正在获取链接……"), kLogProgress);
  run.links = TAlimama::FindLinks(run.text);
  const size_t count = run.links.size();
  ConverLog(Ansi("发现 ") + std::to_string(count) + Ansi(" 条链接。"), kLogResult);
  if (count == 0) return false;
  if (count > kMaxLinks) {
    failure_ =
        Ansi("转换失败！内容中的链接超过 " + std::to_string(kMaxLinks) + " 条，请分段转换。");
    ConverLog(failure_, kLogFailure);
    return false;
  }

  run.saved.id = -1;
  // The links are resolved one after the other: each one decides whether the next is resolved
  // at all (a run stops at a used-up coupon, and leaves the loop once a coupon and a product are
  // known). What follows a link's resolution goes out meanwhile, and its results are taken in
  // order (see OrderedSteps).
  // The first conversion of a link replaces every occurrence of it; a later entry of the same
  // link takes that result instead of being resolved again (which would add a second
  // remaining-count note, or make the two-in-one step remove the product's own link).
  std::unordered_map<std::string, size_t> firstEntry;
  for (size_t i = 0; i < count; ++i) {
    const std::string link = run.links[i];
    run.steps.MakeRoom();
    run.Log("(" + std::to_string(i + 1) + "/" + std::to_string(count) + Ansi(")处理链接 ") + link +
                Ansi("。"),
            kLogProgress, *this);
    if (auto seen = firstEntry.find(link); seen != firstEntry.end()) {
      run.steps.Then([&run, i, first = seen->second] { run.links[i] = run.links[first]; });
    } else {
      firstEntry.emplace(link, i);
      const TAlimama::Recognition recognition =
          enhanced ? TAlimama::Recognition::kEnhanced : TAlimama::Recognition::kPlain;
      const TAuction product = run.steps.Await(StartRequest([this, link, recognition] {
        TAuction resolved{};
        alimama_.ResolveLink(link, resolved, recognition);
        return resolved;
      }));
      if (enhanced && product.id != 0 &&
          IsShareHost(context_.settings, ParseLinkAddress(link).host)) {
        run.Log(Ansi("识别分享链接 ") + link, kLogResult, *this);
      }
      bool go = true;
      if (product.id == -1) {
        go = CouponLink(run, i, product);
      } else if (product.id == 0) {
        OtherLink(run, i, product);
      } else {
        go = ProductLink(run, i, product);
      }
      if (!go) {
        run.steps.ApplyAll();
        return false;
      }
    }
    if (run.ReadyForTwoInOne(settings_)) {
      StartTwoInOne(run);
      break;
    }
  }
  run.steps.ApplyAll();

  if (run.converted == 0) {
    // Every link stayed as the first author wrote it: nothing to copy, and no success to claim.
    ConverLog(Ansi("没有可转换的链接。"), kLogFailure);
    return false;
  }
  if (run.ReadyForTwoInOne(settings_)) ForceTwoInOne(run);
  if (run.tokenPlace) run.text = ReplaceAll(run.text, kTokenPlace, run.placedToken);
  Finish(run.text, run.saved);
  return true;
}

bool ConversionPipeline::CouponLink(Run& run, size_t index, const TAuction& product) {
  const std::string link = run.links[index];
  // The coupon's details, its short link and its token need only the page that the walk
  // reached: they go out together.
  auto shop = StartRequest([this, product] {
    TCoupon coupon;
    alimama_.GetShopCoupon(product.url, coupon, product.sellerId);
    return coupon;
  });
  if (product.couponRemain == 0) {
    run.steps.Await(shop);
    run.Log(Ansi("优惠券失效。"), kLogFailure, *this);
    return false;
  }
  std::shared_future<std::string> shortLink;
  if (!settings_.sl_coupon.empty()) {
    shortLink = StartRequest([context = context_, product, domain = settings_.sl_coupon] {
      return RequestShortLink(context, product.landingUrl, domain, product.title, "",
                              "/images/quan.png");
    });
  }
  std::shared_future<std::string> token;
  if (settings_.useCouponToken) {
    token = StartRequest(
        [this, product] { return alimama_.GetTaoToken(product.landingUrl, product.title, ""); });
  }
  run.couponActivityId = TShortText<32>(product.url).str();  // as the coupon record keeps it

  std::string replacement =
      settings_.longCoupons && !product.landingUrl.empty() ? product.landingUrl : link;
  run.steps.Then(
      [this, &run, index, link, product, shop, shortLink, token, replacement]() mutable {
        run.coupon = shop.get();
        ConverLog(Ansi("优惠券：") + product.title + Ansi("。"), kLogResult);
        if (shortLink.valid()) replacement = shortLink.get();
        // The blank goes in even when no token comes back.
        if (token.valid()) replacement += " " + token.get();
        run.text = ReplaceLink(run.text, link, replacement + RemainingNote(product.couponRemain));
        run.links[index] = replacement;
        ++run.converted;
        AddPanel(CouponPanel(run.coupon, panels_.size()));
      },
      [shop, shortLink, token] {
        return Answered(shop) && Answered(shortLink) && Answered(token);
      });
  return true;
}

void ConversionPipeline::OtherLink(Run& run, size_t index, const TAuction& product) {
  const std::string link = run.links[index];
  TLink promotion;
  alimama_.ConvertUrl(product.landingUrl.empty() ? link : product.landingUrl, settings_.AdZone,
                      settings_.Loc, promotion);
  // No short link comes back for such links: they stay in the text as they were. One on the
  // platform's hosts (or that led there) is a link of the first author that could not be told.
  if (promotion.shortLinkUrl.empty()) {
    const BuildSettings& hosts = context_.settings;
    if (IsPlatformHost(hosts, ParseLinkAddress(link).host) ||
        IsPlatformHost(hosts, ParseLinkAddress(product.landingUrl).host)) {
      run.Log(Ansi("未能识别的链接 ") + link, kLogFailure, *this);
    }
    return;
  }
  run.steps.Then([&run, index, link, replacement = promotion.shortLinkUrl] {
    run.text = ReplaceLink(run.text, link, replacement);
    run.links[index] = replacement;
    ++run.converted;
  });
}

bool ConversionPipeline::ProductLink(Run& run, size_t index, const TAuction& product) {
  const std::string link = run.links[index];
  if (product.title.empty()) {
    run.Log(Ansi("商品无效或已过期。"), kLogFailure, *this);
    return false;
  }
  run.Log(Ansi("商品：") + product.title + Ansi("。"), kLogResult, *this);

  TLink promotion;
  alimama_.GetPromotionLink(settings_.AdZone, settings_.Loc, promotion, product.id);
  if (promotion.url.empty()) {
    run.Log(Ansi("授权失败。"), kLogFailure, *this);
    return false;
  }
  run.Log(Ansi("生成推广链接：") + promotion.url + Ansi("。"), kLogResult, *this);

  run.forcedIndex = index;
  run.forcedId = product.id;
  run.forcedTitle = product.title;
  run.forcedPicture = product.pictUrl;
  // With a coupon known, the two-in-one step follows at once: its request goes out beside the
  // product's token, and once it is answered the product's own short link is needed only when
  // the platform refused the two-in-one link.
  if (run.ReadyForTwoInOne(settings_)) StartTwoInOne(run);
  struct Links {
    std::string token;
    std::string shortLink;  // empty when none was asked for
  };
  const bool placeFree = run.text.find(kOwnLinkPlace) == std::string::npos;
  auto links = StartRequest([this, context = context_, url = promotion.url, product,
                             domain = settings_.sl_2in1, twoInOne = run.twoInOne, placeFree] {
    Links got;
    got.token = alimama_.GetTaoToken(url, product.title, product.pictUrl);
    const bool superseded = placeFree && twoInOne.valid() && twoInOne.get().has_value();
    if (!domain.empty() && !superseded) {
      got.shortLink =
          RequestShortLink(context, url, domain, product.title, got.token, product.pictUrl);
    }
    return got;
  });

  run.steps.Then(
      [this, &run, index, link, product, promotion, links] {
        const Links& got = links.get();
        const std::string& token = got.token;
        ConverLog(Ansi("生成淘口令：") + token + Ansi("。"), kLogResult);
        run.saved = product;
        run.saved.endRate = promotion.rate;

        std::string replacement = promotion.url;
        if (!settings_.sl_2in1.empty()) {
          replacement = got.shortLink.empty() ? std::string(kOwnLinkPlace) : got.shortLink;
        }
        // The product's token goes into the text only with useToken; then where the first
        // author's first token was, so that the instructions around it ("复制…，￥…￥，到…")
        // stay whole.
        if (settings_.useToken && !token.empty()) {
          if (run.tokenPlace) {
            run.placedToken = token;
          } else {
            replacement += " " + token;
          }
        }
        run.text = ReplaceLink(run.text, link, replacement);
        run.links[index] = replacement;
        ++run.converted;
        AddPanel(ProductPanel(product, panels_.size()));
      },
      [links] { return Answered(links); });
  return true;
}

void ConversionPipeline::StartTwoInOne(Run& run) {
  if (run.twoInOne.valid()) return;
  run.twoInOne = StartRequest([this, activityId = run.couponActivityId, itemId = run.forcedId,
                               bridge = run.bridge]() -> std::optional<TAuction> {
    TAuction twoInOne{};
    if (!alimama_.GetCouponInfo(activityId, twoInOne, itemId, bridge)) return std::nullopt;
    return twoInOne;
  });
  run.steps.Track(run.twoInOne);
}

void ConversionPipeline::ForceTwoInOne(Run& run) {
  ConverLog(Ansi(run.bridge ? "强制鹊桥二合一……" : "强制二合一……"), kLogProgress);
  const std::optional<TAuction> twoInOne = run.steps.Await(run.twoInOne);
  if (!twoInOne) return;

  const std::string productEntry = run.links[run.forcedIndex];
  for (size_t j = 0; j < run.links.size(); ++j) {
    const std::string entry = run.links[j];
    if (j == run.forcedIndex) {
      std::string two = twoInOne->url + "&pid=" +
                        PublisherIdText(alimama_.User.MemberId, settings_.AdZone, settings_.Loc);
      const std::string token = alimama_.GetTaoToken(two, run.forcedTitle, run.forcedPicture);
      if (!settings_.sl_2in1.empty()) {
        two = RequestShortLink(context_, two, settings_.sl_2in1, run.forcedTitle, token,
                               run.forcedPicture);
      }
      if (run.tokenPlace && !token.empty()) {
        run.placedToken = token;
        run.text = ReplaceLink(run.text, entry, two);
      } else {
        run.text = ReplaceLink(run.text, entry, two + " " + token);
      }
      ConverLog(Ansi("生成二合一链接 ") + two, kLogResult);
    } else if (entry != productEntry) {
      // An entry of the product's own link became the two-in-one link with it.
      run.text = ReplaceLink(run.text, entry, "");
      ConverLog(Ansi("剔除无关链接 ") + entry, kLogFailure);
    }
  }
}

void ConversionPipeline::Finish(const std::string& text, const TAuction& product) {
  // The pictures of the content (from a paste or a template) stay with the new text.
  rich_.SetText(text);
  rich_.CopyToClipboard();
  if (product.id != -1) {
    MaterialLibrary* library = library_ != nullptr ? library_ : context_.member.Library();
    if (library != nullptr) {
      library->SaveText(product, rich_.GetHtml(), true);
      library->SaveValue(product);
    }
  }
  ConverLog(Ansi("已复制到剪贴板。"), kLogResult);
  page_.ShowResultArea(ResultArea::kOut);
  page_.ProcessMessages();
}

bool ConversionPipeline::Start() {
  if (running_) return false;
  const std::string source = page_.SourceText();
  if (Trim(source).empty()) {
    page_.ShowMessage(Ansi("请输入源内容"), kMessageError, kButtonOk);
    page_.FocusSource();
    return false;
  }
  if (settings_.AdZone == -1 || settings_.Loc == -1) {
    page_.ShowMessage(Ansi("您尚未设置推广渠道。\r\n请访问淘宝联盟网站添加推广位。"), kMessageError,
                      kButtonOk);
    page_.FocusSource();
    return false;
  }
  page_.ShowResultArea(ResultArea::kLog);
  panels_.clear();
  page_.ClearResultPanels();
  ConverLog(Ansi("开始转换……"), kLogProgress);

  const bool ok = QuickMode ? QuickConved(QuickAuction, source) : Conved(source);
  if (ok) {
    ConverLog(Ansi("转换完成。"), kLogResult);
    if (settings_.SendToQQ) {
      page_.SendQQWX();
    } else if (page_.ShowMessage(
                   Ansi("新内容已经生成并复制到剪贴板。\r\n\r\n是否立即发送到QQ和微信？"),
                   kMessageQuestion, kButtonYes | kButtonNo) == kIdYes) {
      page_.SendQQWX();
    }
    if (settings_.ClearSource) page_.SetSourceText("");
  } else {
    ConverLog(Ansi("转换失败。"), kLogFailure);
    page_.ShowMessage(failure_.empty() ? Ansi("转换失败！优惠券或者商品无效！") : failure_,
                      kMessageError, kButtonOk);
  }
  page_.EnableControls(true);
  if (page_.ConversionPageShown()) page_.FocusSource();
  return ok;
}

void ConversionPipeline::Paste() {
  if (rich_.LoadFromClipboard()) page_.SetSourceText(rich_.GetText());
}

void ConversionPipeline::SourceTextChanged(const std::string& text) {
  page_.EnableStartButton(!Trim(text).empty());
  QuickMode = false;
}

}  // namespace ravonde
