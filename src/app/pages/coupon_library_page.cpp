#include "app/pages/coupon_library_page.h"

#include <cstdio>
#include <cstring>
#include <exception>
#include <filesystem>

#include "base/build_settings.h"
#include "base/codepage.h"
#include "base/file_path.h"
#include "base/message_box.h"
#include "base/text_helpers.h"
#include "coupons/coupon_import.h"
#include "platform/folders.h"

namespace ravonde {
namespace {

constexpr DateTime kTenPastTen = 0.423611111;  // 10:10 as a fraction of a day

// Each row has either keywords or a query. ApplyCouponCategory takes the query if there is one and
// otherwise converts the keywords without a test, so a new row must not leave both null.
constexpr CouponCategory kCategories[] = {
    {0, "综合", "", nullptr},
    {1, "女士",
     "女 饰品 首饰 时尚 女士内衣 美容 护肤 美体 精油 卫生巾 女鞋 彩妆 香水 美妆 美发 护发 瑜伽 "
     "女健身",
     nullptr},
    {2, "男士", "男 男士内衣 球迷", nullptr},
    {3, "儿童", "童 婴 亲子 玩具 益智 积木 模型", nullptr},
    {4, "居家", "按摩 文化 用品 餐 饮 厨房 电器 家庭 主材 烹饪 收纳 整理", nullptr},
    {5, "食品", "零食 食品 调料 小吃 美食", nullptr},
    {6, "数码家电", "数码 家电 科技 3C 电脑 笔记本", nullptr},
    {101, "9块9", nullptr,
     "select * from coupons where couponMinPrice<=price and (price-couponPrice)<10 order by "
     "price-couponPrice desc"},
    {102, "好券", nullptr,
     "select * from coupons where couponMinPrice<=price order by couponPrice desc"},
};

// The page's style sheet: each rule's declarations as the page has always written them.
constexpr const char* kStyleRules[][2] = {
    {"body", "border:none;margin:0px;font-family:微软雅黑,Verdana,Arial;font-size:12px"},
    {"a", "text-decoration:none;color: #111"},
    {"a:hover", "text-decoration:none;color: #f50"},
    {".itemDiv", "float:left;width:25%"},
    {".itemBox", "margin:5px;width:100%;border:solid #ccc 1px;height:100%;text-align:center"},
    {".itemImg",
     "clear:both;margin:4px auto;width:210px;height:210px;max-height:210px;max-width:210px;"
     "background:#eee;border:0px;display:block;overflow:hidden"},
    {".itemTitle",
     "clear:both;margin:5px 0;width:95%;height:40px;line-height:20px;color:#111;overflow:hidden;"
     "display:block;text-align:left"},
    {".itemPrice", "clear:both;margin:5px;width:95%;display:block"},
    {".itemYuan", "float:left;margin:0px;font-size:12px;bottom:0px;color:#999;white-space:nowrap"},
    {".itemPriceNum", "float:left;margin:0px 5px;font-size:16px;font-weight:700"},
    {".itemBtnBox", "clear:both;display:block;margin:10px auto;width:95%"},
    {".itemBtn",
     "border:solid 1px #f77;background:#f90;color:#FFF;padding:5px 20px;cursor:pointer;margin:0"},
};

// More cards are asked for once the lower edge of the view is within 400 pixels of the end: with a
// scroll height of 2000, from 1600 on. On load, moveFirst comes before loadMore so that the first
// batch begins at the first row.
constexpr const char* kPageScript =
    "function loadMore() {location='kavelo://more';}function moveFirst() "
    "{location='kavelo://first';}function initBody() {moveFirst();loadMore();window.onscroll="
    "function() {var totalHeight=parseFloat(document.body.scrollHeight);var curHeight="
    "parseFloat(document.body.scrollTop+document.body.clientHeight);if (curHeight>=(totalHeight-"
    "400)) { loadMore(); }}}";

std::string FormatNumber(const char* format, double value) {
  char buffer[64];
  std::snprintf(buffer, sizeof buffer, format, value);
  return buffer;
}

// Only web addresses may be a card's link: no "javascript:" or other scheme from a row.
std::string SafeLink(const std::string& url) {
  // The scheme is tested behind leading blanks and control characters, which browsers skip as
  // well. The view is only for the test; the address is returned whole and escaped.
  std::string_view text = url;
  while (!text.empty() && static_cast<unsigned char>(text.front()) <= ' ') text.remove_prefix(1);
  // An address that begins with "//" takes its scheme from the page.
  if (StartsWithNoCase(text, "http://") || StartsWithNoCase(text, "https://") ||
      text.substr(0, 2) == "//") {
    return EscapeHtml(url);
  }
  return "about:blank";
}

}  // namespace

std::string CouponPageShell() {
  std::string page = "<html><head><style>";
  for (const auto& rule : kStyleRules) page += std::string(rule[0]) + "{" + rule[1] + "}";
  page += "</style><script>";
  page += kPageScript;
  page += "</script></head><body onload=\"initBody();\"></body></html>";
  // The style table holds a font name in UTF-8, so the page is converted as a whole at the end.
  return Ansi(page);
}

std::string GoodCouponCard(const TGoodCoupon& c) {
  // The fixed words are converted once, at the first card, and shared by later ones.
  static const std::string tmall = Ansi("天猫");
  static const std::string sale = Ansi("售");
  static const std::string yuan = Ansi("￥");
  static const std::string coupon = Ansi("券");
  static const std::string commissionText = Ansi("佣");
  static const std::string times = Ansi("×");
  static const std::string convert = Ansi("转换链接");
  static const std::string add = Ansi("加入素材库");

  // The rate is a percentage of the price after the coupon: price 49, coupon 10 and rate 20 give
  // 39 and a commission of 7.8.
  const Currency afterCoupon = c.price - c.couponPrice;
  const Currency commission =
      Currency::FromDouble(afterCoupon.ToDouble() * c.rate.ToDouble() / 100);
  const std::string id = std::to_string(c.id);

  std::string html = "<div class=\"itemDiv\" id=\"listbox\"><div class=\"itemBox\">";
  // The suffix is joined on before escaping, so the whole address is escaped in one step. Its size
  // matches the 210-pixel box of the itemImg rule.
  html += "<img class=\"itemImg\" src=\"" + EscapeHtml(c.image + "_210x210.jpg") + "\" />";
  html += "<div class=\"itemTitle\">";
  if (c.tmall) html += "<font style=\"color:#f50;margin-right:5px\">" + tmall + "</font>";
  html += "<a href=\"" + SafeLink(c.URL) + "\">" + EscapeHtml(c.title) + "</a></div>";
  html += "<div class=\"itemPrice\"><div class=\"itemYuan\">" + sale + "</div>";
  html +=
      "<div class=\"itemPriceNum\" style=\"color:#111;\">" + afterCoupon.ToText() + yuan + "</div>";
  // Only the shown coupon amount is rounded to whole yuan; the price after the coupon was computed
  // from the unrounded amount.
  html += "<div class=\"itemYuan\" style=\"float:right;\">" + c.price.ToText() + "-" +
          FormatNumber("%.0f", c.couponPrice.ToDouble()) + coupon + "</div></div>";
  html += "<div class=\"itemPrice\"><div class=\"itemYuan\">" + commissionText + "</div>";
  html +=
      "<div class=\"itemPriceNum\" style=\"color:#f50;\">" + commission.ToText() + yuan + "</div>";
  html += "<div class=\"itemYuan\" style=\"float:right;\">" + afterCoupon.ToText() + times +
          FormatNumber("%.1f%%", c.rate.ToDouble()) + "</div></div>";
  // The id is printed from a number, so it can stand inside the script's quotes without escaping.
  html +=
      "<div class=\"itemBtnBox\"><div class=\"itemBtn\" style=\"float:left;\" "
      "onclick=\"location='kavelo://link/" +
      id + "'\">" + convert + "</div>";
  html += "<div class=\"itemBtn\" style=\"float:right;\" onclick=\"location='kavelo://add/" + id +
          "'\">" + add + "</div></div>";
  html += "</div></div>";
  return html;
}

const CouponCategory* FindCouponCategory(int tag) {
  for (const CouponCategory& category : kCategories) {
    if (category.tag == tag) return &category;
  }
  return nullptr;
}

// The result says whether the tag is in the table, not whether the query found rows.
bool ApplyCouponCategory(TGoodCoupons& library, int tag) {
  const CouponCategory* category = FindCouponCategory(tag);
  if (category == nullptr) return false;
  if (category->query != nullptr) {
    library.Open(category->query);
  } else {
    library.Search(Ansi(category->keywords));
  }
  return true;
}

bool NeverUpdated(DateTime lastUpdate) {
  return lastUpdate <= kUnixEpochDay;
}

std::string UpdateLabelText(DateTime lastUpdate) {
  if (NeverUpdated(lastUpdate)) return Ansi("更新：从未");
  return Ansi("更新：") + FormatDateTime(lastUpdate);
}

// At 10:30 an update is due if the last one was yesterday at 18:00 or today at 09:00, but not if
// it was today at 10:15. At 10:05 none is due. A library that was never imported is left out, so
// its first import waits for the user.
bool AutoUpdateDue(bool updating, DateTime lastUpdate, DateTime now) {
  const DateTime today = DateOf(now);
  return !updating && lastUpdate > kUnixEpochDay && lastUpdate < today + kTenPastTen &&
         now - today > kTenPastTen;
}

// Update also uses code 200 when it gets no temporary file name, so that failure reads like a file
// error of the download.
std::string DownloadErrorText(int code, const std::string& text) {
  if (code == 100) return Ansi("更新好单库时发生网络错误：") + text;
  if (code == 200) return Ansi("更新好单库时发生文件错误：") + text;
  return Ansi("更新好单库时发生") + std::to_string(code) + Ansi("错误：") + text;
}

std::string ImportProgressText(int64_t done, int64_t total) {
  // A total of zero would divide by zero, so it counts as 0 percent; 50 of 200 gives "25.0%".
  double percent = total > 0 ? static_cast<double>(done) / static_cast<double>(total) * 100 : 0;
  return FormatNumber("%.1f%%", percent);
}

std::string CouponExportUrl(const BuildSettings& settings, int64_t adZoneId, int64_t siteId) {
  return "http://" + settings.publisherHost +
         "/coupon/qq/export.json?adzoneId=" + std::to_string(adZoneId) +
         "&siteId=" + std::to_string(siteId);
}

TCouponFeed::TCouponFeed(TGoodCoupons& library, CouponFeedView& view)
    : library_(library), view_(view), importer_(library) {}

// The download goes first because its callbacks hold this feed, and a late one would start an
// import while the feed is being destroyed.
TCouponFeed::~TCouponFeed() {
  download_.reset();
  // A running import ends without telling this feed.
  importer_.OnImportWork = nullptr;
  importer_.OnImportComplete = nullptr;
}

std::string TCouponFeed::LoadMore(const std::function<void()>& pump) {
  // The pump below can bring in another scroll request while a batch is being made. LoadingMore_
  // answers it with empty text, so that two loops don't move the same cursor.
  if (LoadingMore_ || library_.Eof()) return {};
  LoadingMore_ = true;
  std::string html;
  for (int i = 0; i < kCouponBatch; ++i) {
    // A row that an import removed since the search has no card.
    if (TGoodCoupon coupon; library_.ReadCurrent(coupon)) html += GoodCouponCard(coupon);
    if (pump) pump();
    // The cursor moves on after the last card of a batch too, so the next batch begins with a row
    // not yet shown.
    if (!library_.Next() || library_.Eof()) break;
  }
  LoadingMore_ = false;
  return html;
}

void TCouponFeed::Update(const CouponFeedSource& source, CouponImportTrigger trigger) {
  if (Updating_) return;
  Updating_ = true;
  trigger_ = trigger;
  UpdateFile_ = NewTempFileName();
  // The view has not been switched to the download page yet, so clearing the flag is enough and
  // FinishUpdate is not needed.
  if (UpdateFile_.empty()) {
    Updating_ = false;
    ShowMessageBox(library_.context().messageBoxes, DownloadErrorText(200, std::strerror(errno)),
                   kMessageError, kButtonOk);
    return;
  }
  // The old object is kept until now because FinishUpdate can run inside its error callback, where
  // destroying it would pull the object from under its own call.
  download_.reset();  // the previous download has ended
  download_ = std::make_unique<TDownload>(library_.context());
  TDownload& d = *download_;
  d.OnStart = [this](TDownload&) { pOnStart(); };
  d.OnDownloaded = [this](TDownload&) { pOnDownloaded(); };
  d.OnError = [this](TDownload&, uint8_t level, const std::string& text, int code) {
    pOnError(level, text, code);
  };
  d.Cookie = source.cookie;
  d.MaxRetries = kCouponDownloadRetries;
  d.SetFileName(UpdateFile_);
  d.SetURL(CouponExportUrl(library_.context().settings, source.adZoneId, source.siteId));
  d.Start();
}

void TCouponFeed::Tick(const CouponFeedSource& source, DateTime now) {
  // Without the hold, a failed update would leave LastUpdate old and the rule true, and the next
  // tick would start another download.
  if (!autoUpdateHeld_ && AutoUpdateDue(Updating_, library_.LastUpdate(), now)) {
    Update(source, CouponImportTrigger::kAutomatic);
  }
}

void TCouponFeed::ManualUpdate(const CouponFeedSource& source) {
  if (Updating_) {
    ShowMessageBox(library_.context().messageBoxes, Ansi("好单库正在更新，请耐心等待。"),
                   kMessageInformation, kButtonOk);
    return;
  }
  // If a tick starts an update while the question is open, the check at the top of Update turns
  // this one down.
  if (ShowMessageBox(library_.context().messageBoxes,
                     Ansi("好单库会在适当的时间自动更新。\r\n\r\n是否立即手工更新？"),
                     kMessageWarning, kButtonYes | kButtonNo, Ansi("好单库")) == kIdYes) {
    Update(source);
  }
}

bool TCouponFeed::Search(const std::string& keywords) {
  // The casts to unsigned char matter: bytes of Chinese ANSI text are 0x80 or more, and where char
  // is signed they would be negative and be trimmed as blanks.
  std::string text = keywords;
  while (!text.empty() && static_cast<unsigned char>(text.back()) <= ' ') text.pop_back();
  size_t begin = 0;
  while (begin < text.size() && static_cast<unsigned char>(text[begin]) <= ' ') ++begin;
  text.erase(0, begin);
  if (text.empty()) {
    ShowMessageBox(library_.context().messageBoxes, Ansi("请输入关键词。"), kMessageError,
                   kButtonOk);
    return false;
  }
  // A search that fails for another reason shows no box. In either case the keywords are kept and
  // the page is rebuilt.
  if (!library_.Search(text) && library_.FileDamaged()) {
    ShowMessageBox(library_.context().messageBoxes, Ansi(kCouponLibraryDamaged), kMessageError,
                   kButtonOk);
  }
  // category_ keeps its old value, which does no harm because pOnImportComplete looks at the
  // keywords first.
  keywords_ = text;
  view_.Rebuild();
  return true;
}

bool TCouponFeed::Category(int tag) {
  const bool known = ApplyCouponCategory(library_, tag);
  if (known) {
    category_ = tag;
    // The keywords must go, or the next import would bring back the old search instead of this
    // category. An unknown tag changes neither field.
    keywords_.clear();
  }
  view_.Rebuild();
  return known;
}

void TCouponFeed::pOnStart() {
  view_.SetStatusLabel(1, Ansi("正在下载"));
  view_.SetStatusLabel(2, Ansi("好单库…"));
  view_.SetProgress(false, 0, 0);
  view_.ShowDownloadPage(true);
}

void TCouponFeed::pOnDownloaded() {
  view_.SetStatusLabel(1, Ansi("正在导入"));
  // The number of rows is not known yet; 10000 stands in as the maximum until pOnImportWork passes
  // the real total.
  view_.SetProgress(true, 0, 10000);
  importer_.OnImportWork = [this](TCouponImporter&, int64_t done, int64_t total) {
    pOnImportWork(done, total);
  };
  importer_.OnImportComplete = [this](TCouponImporter&) { pOnImportComplete(); };
  // An import that does not start must still end the update, or Updating_ would stay set and block
  // later ones. The library is unchanged, so nothing is rebuilt.
  if (!importer_.Import(UpdateFile_, trigger_)) FinishUpdate(false);
}

void TCouponFeed::pOnError(uint8_t level, const std::string& text, int code) {
  // A report of level 255 neither shows a box nor ends the update.
  if (level == 255) return;
  ShowMessageBox(library_.context().messageBoxes, DownloadErrorText(code, text), kMessageError,
                 kButtonOk);
  // A failed download ends the update; the user may start the next one.
  autoUpdateHeld_ = true;
  FinishUpdate(false);
}

void TCouponFeed::pOnImportWork(int64_t done, int64_t total) {
  view_.SetProgress(true, done, total);
  view_.SetStatusLabel(2, ImportProgressText(done, total));
}

void TCouponFeed::pOnImportComplete() {
  // A damaged list holds the daily update as a failed download does: it would only fetch the
  // same list again.
  autoUpdateHeld_ = CouponExportKnownDamaged(library_, UpdateFile_);
  // The import leaves the whole library under the cursor; the user's choice still stands.
  if (!keywords_.empty()) {
    library_.Search(keywords_);
  } else if (category_ != 0) {
    ApplyCouponCategory(library_, category_);
  }
  // This comes after the two steps above for a reason: it deletes the file that the damage check
  // needs, and its rebuild shows whatever rows the search or category has just selected.
  FinishUpdate(true);
  if (!autoUpdateHeld_ && importer_.LastImportError.empty()) view_.Updated();
}

void TCouponFeed::FinishUpdate(bool rebuild) {
  view_.ShowDownloadPage(false);
  if (rebuild) {
    // An exception from the rebuild is caught here so that the file is still removed and Updating_
    // still cleared.
    try {
      view_.Rebuild();
    } catch (const std::exception& e) {
      ShowMessageBox(library_.context().messageBoxes, e.what(), kMessageInformation, kButtonOk);
    }
  }
  // With an error code, remove does not throw, and a file that is already gone is no error.
  std::error_code error;
  if (!UpdateFile_.empty()) std::filesystem::remove(FilePath(UpdateFile_), error);
  if (error) {
    ShowMessageBox(library_.context().messageBoxes, error.message(), kMessageInformation,
                   kButtonOk);
  }
  UpdateFile_.clear();
  // Cleared last: an update started during one of the boxes above would have its new file name
  // wiped by the line before.
  Updating_ = false;
}

}  // namespace ravonde
