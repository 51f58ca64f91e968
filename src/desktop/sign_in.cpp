#include "desktop/sign_in.h"

#include <QUrl>

#include "alimama/alimama.h"
#include "app/session.h"
#include "desktop/application.h"
#include "service/service_channel.h"
#include "service/service_commands.h"
#include "store/good_coupons.h"
#include "ui/qt_text.h"
#include "ui/web_page.h"
#include "ui/web_window.h"
#include "ui/welcome_window.h"

namespace ravonde {

std::optional<int> LoginKindOfCommand(const QUrl& url) {
  if (url.scheme() != QLatin1String(kKaveloScheme) || url.host() != QLatin1String("login")) {
    return std::nullopt;
  }
  return UrlDocument(url).compare(QLatin1String("alimama"), Qt::CaseInsensitive) == 0 ? 1 : 0;
}

void OnWelcomeCommand(TForm_Welcome& form, const Context& context, const QUrl& url) {
  std::optional<int> kind = LoginKindOfCommand(url);
  if (!kind || form.Busy) return;
  SignIn(form, context, *kind);
}

namespace {

void BackToWelcome(TForm_Welcome& form) {
  form.ShowPage("welcome");
  form.Busy = false;
}

}  // namespace

void SignIn(TForm_Welcome& form, const Context& context, int kind) {
  Session& session = context.session;
  TAlimama& alimama = *session.Alimama;
  TAlimamaUser& user = alimama.User;
  form.Busy = true;
  form.SetStep(Ansi("正在登录..."));
  form.ShowPage("Init");
  if (!user.Login(kind)) {
    BackToWelcome(form);
    return;
  }

  SetServiceMemberId(user.MemberId);

  form.SetStep(Ansi("验证您的账户..."));
  std::optional<Json> answer =
      CallService(service_command::kViper, ViperRequest(user.MemberId, user.MmNick));
  // No reply to read: the window stays on this step until the user closes it.
  if (!answer) return;
  ViperReply reply = ReadViperReply(*answer);

  if (reply.url) {
    bool confirmed = ShowWebWindow(context.shell, *reply.url, reply.width, reply.height);
    bool mayGoOn = confirmed || (reply.breakOnDecline && !*reply.breakOnDecline);
    if (!mayGoOn) {
      BackToWelcome(form);
      return;
    }
  }

  if (!reply.result) {
    form.SetStep(reply.message);
    form.CloseAfter(10000);
    return;
  }
  context.service = SessionFromViper(reply);

  form.SetStep(Ansi("获取交易信息..."));
  if (!user.ReloadAccount()) {
    BackToWelcome(form);
    return;
  }

  form.SetStep(Ansi("初始化数据库信息..."));
  context.member.OpenLibrary(user.MemberId);
  session.GoodCoupons = std::make_unique<TGoodCoupons>(user.MemberId);

  form.SetStep(Ansi("载入用户配置..."));
  context.member.LoadSettings(user.MemberId);

  form.SetStep(Ansi("获取渠道信息..."));
  alimama.AdZones.Load();

  form.SetStep(Ansi("请稍候..."));
  SetApplicationTitle(FromAnsi(user.MmNick) + "-Ravonde");
  form.CloseAfter(3000);
  form.flag = true;
}

}  // namespace ravonde
