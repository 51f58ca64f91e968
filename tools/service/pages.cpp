/*
 * Builds the HTML pages the service hands out, each as one complete string with no state kept
 * between calls. Every public builder picks a title and a body and passes both to one shared
 * frame, which adds the head, the style sheet and the closing tags. Builders that take an account
 * change their text with it: the content pages add a greeting, while the referral pages ask for a
 * new sign-in when there is none.
 */
#include "pages.h"

#include "base/text_helpers.h"

namespace ravonde::service {
namespace {

// Escapes title but inserts body as it stands, because body is markup. Whoever builds the body
// must therefore run outside text, such as a nick or a notice, through EscapeHtml first.
std::string Page(const std::string& title, const std::string& body) {
  return "<!DOCTYPE html>\n<html lang=\"zh-CN\">\n<head>\n<meta charset=\"utf-8\">\n<title>" +
         EscapeHtml(title) +
         "</title>\n<style>\n"
         "body{font-family:\"Noto Sans CJK SC\",\"Microsoft YaHei\",sans-serif;margin:0;"
         "padding:16px 24px;color:#333;background:#fff}\n"
         "h1{font-size:20px;color:#35495e}\n"
         "a.button{display:inline-block;margin:8px 12px 8px 0;padding:8px 20px;color:#fff;"
         "background:#35495e;text-decoration:none;border-radius:3px}\n"
         "a.button.secondary{background:#999}\n"
         "li{margin:6px 0}\n"
         "</style>\n</head>\n<body>\n" +
         body + "</body>\n</html>\n";
}

}  // namespace

std::string WelcomePage() {
  return Page("欢迎使用Ravonde",
              "<h1>欢迎使用Ravonde</h1>\n"
              "<p>淘宝客的转链、找券与群发助手。请先登录您的推广账号：</p>\n"
              "<p><a class=\"button\" id=\"login-alimama\" href=\"kavelo://login/alimama\">"
              "阿里妈妈账号登录</a>\n"
              "<a class=\"button\" id=\"login-taobao\" href=\"kavelo://login/taobao\">"
              "淘宝账号登录</a></p>\n"
              "<p>登录后，Ravonde会用您的账号生成推广链接与淘口令。</p>\n");
}

// An empty text selects kDefaultNotice, so a caller with no notice to show can pass an empty
// string. Both cases go through EscapeHtml.
std::string NoticePage(const std::string& text) {
  return Page("Ravonde公告",
              "<h1>Ravonde公告</h1>\n<p>" + EscapeHtml(text.empty() ? kDefaultNotice : text) +
                  "</p>\n"
                  "<p><a class=\"button\" id=\"agree\" href=\"kavelo://close/ok\">同意</a>\n"
                  "<a class=\"button secondary\" id=\"decline\" href=\"kavelo://close/cancel\">"
                  "不同意</a></p>\n");
}

std::optional<std::string> ContentPage(int id, const std::optional<Account>& account) {
  // Without an account the greeting is empty and the rest of the page stays the same. With one,
  // the nick is escaped here, since Page does not escape the body.
  std::string greeting =
      account ? "<p>" + EscapeHtml(account->nick) + "，欢迎回来。</p>\n" : std::string();
  switch (id) {
    case 181:
      return Page("Ravonde动态", "<h1>Ravonde动态</h1>\n" + greeting +
                                     "<ul>\n<li>今日精选：每日坚果、纯棉T恤、快充数据线。</li>\n"
                                     "<li>券库每天10:10后自动更新。</li>\n"
                                     "<li>二合一链接可在设置中强制开启。</li>\n</ul>\n");
    case 182:
      return Page("常见问题",
                  "<h1>常见问题</h1>\n" + greeting +
                      "<ul>\n<li>问：为什么转链失败？答：请先在设置中选择推广渠道。</li>\n"
                      "<li>问：淘口令为空怎么办？答：稍后重试或重新登录。</li>\n</ul>\n");
    case 183:
      return Page("新手教程",
                  "<h1>新手教程</h1>\n" + greeting +
                      "<ol>\n<li>登录推广账号。</li>\n<li>选择推广渠道。</li>\n"
                      "<li>粘贴文案并转换。</li>\n<li>群发到QQ群和微信。</li>\n</ol>\n");
    default:
      return std::nullopt;
  }
}

namespace {

// The title also goes into the heading without escaping, so it must be fixed text, as it is at
// both calls.
std::string SignInAgain(const std::string& title) {
  return Page(title,
              "<h1>" + title + "</h1>\n<p>登录已失效，请重新登录Ravonde后再打开本页。</p>\n");
}

}  // namespace

std::string SaleProfilePage(const std::optional<Account>& account) {
  if (!account) return SignInAgain("我的推广");
  return Page("我的推广", "<h1>我的推广</h1>\n<p>您的推广邀请码：<b id=\"code\">" +
                              EscapeHtml(account->code) +
                              "</b></p>\n"
                              "<p>把邀请码分享给朋友，朋友注册Ravonde时填写即可。</p>\n");
}

std::string SaleInfoPage(const std::optional<Account>& account) {
  if (!account) return SignInAgain("推广系统");
  return Page("推广系统",
              "<h1>推广系统</h1>\n<p>" + EscapeHtml(account->nick) +
                  "，邀请朋友使用Ravonde，朋友每次续费您都能获得奖励。</p>\n"
                  "<ol>\n<li>在主窗口右上角点击“[推广]”查看您的邀请码。</li>\n"
                  "<li>把邀请码发给朋友。</li>\n<li>奖励在“[提现]”中结算。</li>\n</ol>\n");
}

}  // namespace ravonde::service
