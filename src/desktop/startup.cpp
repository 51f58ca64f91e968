#include "desktop/startup.h"

#include <QUrl>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <system_error>

#include "alimama/alimama.h"
#include "base/build_settings.h"
#include "desktop/application.h"
#include "desktop/program.h"
#include "desktop/sign_in.h"
#include "base/folders.h"
#include "platform/executable_path.h"
#include "app/plugin.h"
#include "app/update_check.h"
#include "sending/qq_rich_edit.h"
#include "store/material_library.h"
#include "ui/qt_text.h"
#include "ui/welcome_window.h"
#include "ui/window_frame.h"

namespace ravonde {
namespace {

// Makes each folder with its missing parents; the first that cannot be made is returned.
std::string CreateProgramFolders() {
  for (const char* name : kProgramFolders) {
    std::string folder = ProgramFolder() + name;
    std::error_code error;
    std::filesystem::create_directories(folder, error);
    if (!std::filesystem::is_directory(folder, error)) return folder;
  }
  return {};
}

bool RunWelcomeWindow(void (*activation)(TForm_Welcome&), bool preload) {
  TForm_Welcome form;
  form.OnFirstActivation = activation;
  form.OnCommand = [](TForm_Welcome& window, const QUrl& url) { OnWelcomeCommand(window, url); };
  SetApplicationTitle("Ravonde");
  if (preload) form.LoadWelcome(FromAnsi(WelcomeAddress()));
  CenterOnDesktop(&form);
  form.exec();
  return form.flag;
}

}  // namespace

std::string WelcomeAddress() {
  return "http://" + Settings().serviceHost + "/" + Program().ProgramVersion + "/welcome";
}

void FormActivate_init(TForm_Welcome& form) {
  ProgramObjects& program = Program();
  program.ProgramVersion = exeVersion(ExecutablePath().c_str());
  form.ShowPage("Init");
  form.SetStep(Ansi("检查更新..."));
  if (newVersion("rvnd", program.ProgramVersion.c_str())) {
    form.SetStep(Ansi("重新开启以应用更新..."));
    form.CloseAfter(3000);
    return;
  }

  form.SetStep(Ansi("初始化环境..."));
  std::srand(static_cast<unsigned>(std::time(nullptr)));
  program.Alimama = std::make_unique<TAlimama>();
  program.QQRichEdit = std::make_unique<TQQRichEdit>();
  Signatures.clear();
  WeixinTargets.clear();

  form.SetStep(Ansi("初始化文件系统..."));
  std::string failed = CreateProgramFolders();
  if (!failed.empty()) {
    form.SetStep(Ansi("创建目录失败。"));
    form.SetDetail(Utf8ToAnsiText(failed));
    return;
  }

  form.SetStep(Ansi("载入插件..."));
  LoadPlugins();

  form.SetStep(Ansi("载入欢迎内容..."));
  form.LoadWelcome(FromAnsi(WelcomeAddress()));
}

void FormActivate_reLogin(TForm_Welcome& form) {
  form.ShowPage("Init");
  form.SetDetail(Ansi("您的登录已失效"));
  form.SetStep(Ansi("载入欢迎内容..."));
  form.LoadWelcome(FromAnsi(WelcomeAddress()));
}

bool RunStartupWindow() {
  return RunWelcomeWindow(&FormActivate_init, false);
}

bool RunReLoginWindow() {
  bool signedIn = RunWelcomeWindow(&FormActivate_reLogin, true);
  if (signedIn) OpenMaterialLibrary(Program().Alimama->User.MemberId);
  return signedIn;
}

}  // namespace ravonde
