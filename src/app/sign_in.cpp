/*
 * Takes a member from the platform login to a filled session and reports each step to the view.
 * SignIn logs in and hands over to CompleteSignIn, which reads the member from the logged-in
 * client and goes on only if CheckAccount returns kSignedIn. The account figures, the member's
 * stores, his settings and the ad zones then follow in that order. A failed step returns at once,
 * and what was set before it is not undone.
 */
#include "app/sign_in.h"

#include <memory>
#include <optional>

#include "alimama/alimama.h"
#include "app/session.h"
#include "base/codepage.h"
#include "platform/folders.h"
#include "service/service_channel.h"
#include "service/service_commands.h"
#include "store/good_coupons.h"

namespace ravonde {

SignInEnd SignIn(SignInView& view, const Context& context, int kind) {
  view.Begin();
  view.SetStep(Ansi("正在登录..."));
  view.ShowSteps();
  if (!context.session.Alimama->User.Login(kind)) {
    view.BackToWelcome();
    return SignInEnd::kBackToWelcome;
  }
  return CompleteSignIn(view, context);
}

SignInEnd CheckAccount(SignInView& view, const Context& context, int32_t memberId,
                       const std::string& nick) {
  // Set before the request goes out; the exits below do not reset it.
  context.service.MemberId = memberId;

  view.SetStep(Ansi("验证您的账户..."));
  std::optional<Json> answer =
      CallService(context, service_command::kViper, ViperRequest(memberId, nick));
  if (!answer) return SignInEnd::kNoReply;
  ViperReply reply = ReadViperReply(*answer);

  if (reply.url) {
    bool confirmed = view.ConfirmNotice(*reply.url, reply.width, reply.height);
    // Only an explicit "break": false lets a declined notice go on.
    bool mayGoOn = confirmed || (reply.breakOnDecline && !*reply.breakOnDecline);
    // A declined notice without "break", or with true, ends here, before the result of the reply
    // is looked at.
    if (!mayGoOn) {
      view.BackToWelcome();
      return SignInEnd::kBackToWelcome;
    }
  }

  // Checked after the notice, so a refused member is shown the notice first and then the message.
  if (!reply.result) {
    view.SetStep(reply.message);
    view.CloseAfter(10000);
    return SignInEnd::kRefused;
  }
  TakeViperReply(context.service, reply);
  return SignInEnd::kSignedIn;
}

SignInEnd CompleteSignIn(SignInView& view, const Context& context) {
  Session& session = context.session;
  TAlimama& alimama = *session.Alimama;
  TAlimamaUser& user = alimama.User;

  SignInEnd checked = CheckAccount(view, context, user.MemberId, user.MmNick);
  // CheckAccount has already brought the view to its final state, so the end is only passed on.
  if (checked != SignInEnd::kSignedIn) return checked;

  view.SetStep(Ansi("获取交易信息..."));
  if (!user.ReloadAccount()) {
    view.BackToWelcome();
    return SignInEnd::kBackToWelcome;
  }

  view.SetStep(Ansi("初始化数据库信息..."));
  context.member.OpenLibrary(context.settings, user.MemberId);
  // When a session signs in again, the new object is built before the assignment destroys the old
  // one.
  session.GoodCoupons = std::make_unique<TGoodCoupons>(context, user.MemberId,
                                                       ProgramFolder(context.settings) + "Data/");

  view.SetStep(Ansi("载入用户配置..."));
  context.member.LoadSettings(context.settings, user.MemberId);

  view.SetStep(Ansi("获取渠道信息..."));
  alimama.AdZones.Load();

  view.SetStep(Ansi("请稍候..."));
  view.SetTitle(user.MmNick + "-Ravonde");
  view.CloseAfter(3000);
  view.SignedIn();
  return SignInEnd::kSignedIn;
}

}  // namespace ravonde
