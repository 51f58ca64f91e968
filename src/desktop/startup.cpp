/*
 * Runs the welcome window modally, for the first start and for a repeated sign-in, which differ in
 * the activation function they pass in. The first start sets the version, checks for an update,
 * makes the session's objects and folders, loads the plug-ins and only then asks for the welcome
 * page. Both report success through the window's flag.
 */
#include "desktop/startup.h"

#include <QUrl>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <system_error>

#include "alimama/alimama.h"
#include "app/session.h"
#include "app/update_check.h"
#include "base/build_settings.h"
#include "desktop/application.h"
#include "desktop/sign_in.h"
#include "desktop/startup_trace.h"
#include "platform/executable_path.h"
#include "platform/folders.h"
#include "sending/qq_rich_edit.h"
#include "ui/qt_text.h"
#include "ui/welcome_window.h"
#include "ui/window_frame.h"

namespace ravonde {
namespace {

// Makes each folder with its missing parents; the first that cannot be made is returned.
std::string CreateProgramFolders(const BuildSettings& settings) {
  for (const char* name : kProgramFolders) {
    // The name is appended as it stands, so the program folder has to end with a separator.
    std::string folder = ProgramFolder(settings) + name;
    std::error_code error;
    std::filesystem::create_directories(folder, error);
    // This check decides, not the error of the creation: a folder that already exists passes, a
    // plain file of that name does not.
    if (!std::filesystem::is_directory(folder, error)) return folder;
  }
  return {};
}

bool RunWelcomeWindow(const Context& context, void (*activation)(TForm_Welcome&, const Context&),
                      bool preload) {
  TForm_Welcome form(context.ui);
  form.OnFirstActivation = [&context, activation](TForm_Welcome& window) {
    TraceStartup("welcome window shown");
    activation(window, context);
  };
  form.OnCommand = [&context](TForm_Welcome& window, const QUrl& url) {
    OnWelcomeCommand(window, context, url);
  };
  SetApplicationTitle("Ravonde");
  // The first start cannot preload: the address contains the version, which FormActivate_init sets
  // only once the window is shown.
  if (preload) form.LoadWelcome(FromAnsi(WelcomeAddress(context)));
  TraceStartup("welcome window made");
  CenterOnDesktop(&form);
  form.exec();
  return form.flag;
}

}  // namespace

std::string WelcomeAddress(const Context& context) {
  return "http://" + context.settings.serviceHost + "/" + context.session.ProgramVersion +
         "/welcome";
}

void FormActivate_init(TForm_Welcome& form, const Context& context) {
  Session& program = context.session;
  // Set first, because the update check and the welcome address both read it.
  program.ProgramVersion = exeVersion(ExecutablePath().c_str());
  form.ShowPage("Init");
  form.SetStep(Ansi("检查更新..."));
  const bool updated =
      newVersion("rvnd", program.ProgramVersion.c_str(), ProgramFolder(context.settings));
  TraceStartup("update checked");
  if (updated) {
    form.SetStep(Ansi("重新开启以应用更新..."));
    form.CloseAfter(3000);
    // Alimama is still unmade here; main dereferences it only after a successful sign-in.
    return;
  }

  form.SetStep(Ansi("初始化环境..."));
  std::srand(static_cast<unsigned>(std::time(nullptr)));
  program.Alimama = std::make_unique<TAlimama>(context);
  program.QQRichEdit = std::make_unique<TQQRichEdit>(context);
  program.Member.Signatures.clear();
  program.Member.WeixinTargets.clear();

  TraceStartup("environment made");
  form.SetStep(Ansi("初始化文件系统..."));
  std::string failed = CreateProgramFolders(context.settings);
  if (!failed.empty()) {
    form.SetStep(Ansi("创建目录失败。"));
    form.SetDetail(Utf8ToAnsiText(failed));
    // No closing is scheduled, so the window stays with the folder's path on it, and the welcome
    // page is not asked for.
    return;
  }

  form.SetStep(Ansi("载入插件..."));
  LoadPlugins(context.settings, program.Plugins);
  TraceStartup("plug-ins loaded");

  form.SetStep(Ansi("载入欢迎内容..."));
  form.LoadWelcome(FromAnsi(WelcomeAddress(context)));
  TraceStartup("welcome page asked for");
}

void FormActivate_reLogin(TForm_Welcome& form, const Context& context) {
  form.ShowPage("Init");
  form.SetDetail(Ansi("您的登录已失效"));
  form.SetStep(Ansi("载入欢迎内容..."));
  form.LoadWelcome(FromAnsi(WelcomeAddress(context)));
}

bool RunStartupWindow(const Context& context) {
  return RunWelcomeWindow(context, &FormActivate_init, false);
}

bool RunReLoginWindow(const Context& context) {
  bool signedIn = RunWelcomeWindow(context, &FormActivate_reLogin, true);
  // Alimama is the object made at the first start, so this window can only follow a completed
  // FormActivate_init.
  if (signedIn)
    context.member.OpenLibrary(context.settings, context.session.Alimama->User.MemberId);
  return signedIn;
}

}  // namespace ravonde
