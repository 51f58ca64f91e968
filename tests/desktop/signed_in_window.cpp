/*
 * Gives a test a main window with a signed-in member without going through the login pages. Open
 * builds the session, the context and the platform object, signs in, runs the test's hooks and
 * then creates the window. Close and Restart take this down again from the window back to the
 * session. The environment and the shell are kept over a restart, so files saved by the first
 * window are there for the second.
 */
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

// env_ reads options_ and not the parameter, which has been moved from; this works because
// options_ is declared before env_.
SignedInWindow::SignedInWindow(Options options)
    : options_(std::move(options)), env_(options_.platform) {
  Open();
}

void SignedInWindow::Open() {
  session_ = std::make_unique<Session>();
  context_.emplace(DesktopContext(*session_, env_.Settings(), shell_));
  session_->Alimama = std::make_unique<TAlimama>(*context_);
  // A custom signIn also skips the default settings further down, so it must leave the session as
  // the window needs it.
  if (options_.signIn) {
    options_.signIn(*session_, *context_);
  } else {
    SignInToService();
  }
  if (options_.beforeWindow) options_.beforeWindow(env_);
  // Opened for kMember even when signIn signs another member in.
  if (options_.couponLibrary)
    session_->GoodCoupons = std::make_unique<TGoodCoupons>(
        *context_, kMember, ProgramFolder(context_->settings) + "Data/");
  if (!options_.signIn) {
    // The promotion channel as the settings page would have chosen it.
    session_->Member.LoadSettings(context_->settings, kMember);
    // Assigned after LoadSettings, so without a custom signIn each window starts from these
    // defaults, also after Restart.
    session_->Member.Settings = DefaultUserSettings(context_->settings);
    session_->Member.Settings.AdZone = kSite;
    session_->Member.Settings.Loc = kZone;
    // The built-in template, which every sign-in sets.
    session_->Member.Settings.ContentTemplate = DefaultContentTemplate();
  }

  form_ = std::make_unique<TForm_Main>(*context_, *session_->Alimama);
  // Runs before FormCreate, so that hooks and signals are already connected when the window sets
  // itself up.
  if (options_.beforeShow) options_.beforeShow(*form_);
  form_->FormCreate();
  form_->show();
}

void SignedInWindow::SignInToService() {
  PlatformRequestLimits limits;
  // Two failed attempts of 1500 ms without a pause take 3000 ms, which stays within the total of
  // 4000 ms.
  limits.attemptTimeout = std::chrono::milliseconds(1500);
  limits.maxFailedAttempts = 2;
  limits.retryPause = std::chrono::milliseconds(0);
  limits.totalTime = std::chrono::milliseconds(4000);
  Session& session = *session_;
  session.Service.MemberId = kMember;
  session.ProgramVersion = context_->settings.programVersion;
  session.Alimama->RequestLimits = limits;
  TAlimamaUser& user = session.Alimama->User;
  user.SignedIn = true;
  user.MemberId = kMember;
  user.MmNick = Ansi("演示账号");
  // The member's platform cookies, as the sign-on sets them.
  user.Cookie =
      "cookie2=s" + std::to_string(kMember) + "; _tb_token_=tok" + std::to_string(kMember) + "; ";
  // The id and the nick are set first because the request carries both. An empty result is turned
  // into an exception, so no test goes on half signed in.
  std::optional<Json> viper =
      CallService(*context_, service_command::kViper, ViperRequest(kMember, user.MmNick));
  if (!viper) throw std::runtime_error("the service did not sign the member in");
  TakeViperReply(session.Service, ReadViperReply(*viper));
  session.QQRichEdit = std::make_unique<TQQRichEdit>(context_->clipboard);
  session.QQRichEdit->DownloadPictures = false;
  // The folders the start-up makes beside the program.
  for (const char* folder : kProgramFolders) {
    // Does nothing for a folder that exists, which matters because Restart comes through here
    // again.
    std::filesystem::create_directories(env_.ProgramDir() / folder);
  }
  session.Member.OpenLibrary(context_->settings, kMember);
}

// The window is destroyed before the context and the session it was built on.
SignedInWindow::~SignedInWindow() {
  Close();
  form_.reset();
}

void SignedInWindow::ShowPage(int page) {
  form_->ShowPage(page);
  QApplication::processEvents();
}

// Does nothing without a visible window, so a test may call it and still leave the destructor to
// call it again.
void SignedInWindow::Close() {
  if (!form_ || !form_->isVisible()) return;
  form_->ForcedClose = true;
  form_->close();
}

// Runs the hooks in the options a second time through Open. References obtained earlier from
// session(), context() or form() are no longer valid afterwards.
void SignedInWindow::Restart() {
  Close();
  form_.reset();
  context_.reset();
  session_.reset();
  Open();
}

}  // namespace ravonde::testing
