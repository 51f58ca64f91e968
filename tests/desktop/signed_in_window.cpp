#include "signed_in_window.h"

#include <QApplication>
#include <chrono>
#include <filesystem>
#include <optional>
#include <stdexcept>
#include <string>

#include "alimama/alimama.h"
#include "alimama/platform_request.h"
#include "base/codepage.h"
#include "base/json.h"
#include "desktop/application.h"
#include "desktop/startup.h"
#include "platform/folders.h"
#include "sending/qq_rich_edit.h"
#include "service/service_channel.h"
#include "service/service_commands.h"
#include "service/service_session.h"
#include "store/good_coupons.h"
#include "ui_driver.h"

namespace ravonde::testing {

SignedInWindow::SignedInWindow(Options options)
    : context_(DesktopContext(session_, env_.Settings(), shell_)) {
  PlatformRequestLimits limits;
  limits.attemptTimeout = std::chrono::milliseconds(1500);
  limits.maxFailedAttempts = 2;
  limits.retryPause = std::chrono::milliseconds(0);
  limits.totalTime = std::chrono::milliseconds(4000);
  session_.Service.MemberId = kMember;
  session_.ProgramVersion = context_.settings.programVersion;
  session_.Alimama = std::make_unique<TAlimama>(context_);
  session_.Alimama->RequestLimits = limits;
  TAlimamaUser& user = session_.Alimama->User;
  user.SignedIn = true;
  user.MemberId = kMember;
  user.MmNick = Ansi("演示账号");
  // The member's platform cookies, as the sign-on sets them.
  user.Cookie =
      "cookie2=s" + std::to_string(kMember) + "; _tb_token_=tok" + std::to_string(kMember) + "; ";
  std::optional<Json> viper =
      CallService(context_, service_command::kViper, ViperRequest(kMember, user.MmNick));
  if (!viper) throw std::runtime_error("the service did not sign the member in");
  TakeViperReply(session_.Service, ReadViperReply(*viper));
  session_.QQRichEdit = std::make_unique<TQQRichEdit>(context_.clipboard);
  session_.QQRichEdit->DownloadPictures = false;
  // The folders the start-up makes beside the program.
  for (const char* folder : kProgramFolders) {
    std::filesystem::create_directories(env_.ProgramDir() / folder);
  }
  session_.Member.OpenLibrary(context_.settings, kMember);
  if (options.beforeWindow) options.beforeWindow(env_);
  if (options.couponLibrary)
    session_.GoodCoupons = std::make_unique<TGoodCoupons>(
        context_, kMember, ProgramFolder(context_.settings) + "Data/");
  // The promotion channel as the settings page would have chosen it.
  session_.Member.LoadSettings(context_.settings, kMember);
  session_.Member.Settings = DefaultUserSettings(context_.settings);
  session_.Member.Settings.AdZone = kSite;
  session_.Member.Settings.Loc = kZone;
  // The built-in template, which every sign-in sets.
  session_.Member.Settings.ContentTemplate = DefaultContentTemplate();

  form_ = std::make_unique<TForm_Main>(context_, *session_.Alimama);
  form_->FormCreate();
  form_->show();
}

SignedInWindow::~SignedInWindow() {
  Close();
  form_.reset();
}

void SignedInWindow::ShowPage(int page) {
  form_->ShowPage(page);
  QApplication::processEvents();
}

void SignedInWindow::Close() {
  if (!form_ || !form_->isVisible()) return;
  form_->ForcedClose = true;
  form_->close();
}

}  // namespace ravonde::testing
