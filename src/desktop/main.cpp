// ravonde: the desktop program. It takes no arguments; settings of the build may be overridden by
// the file named in RAVONDE_SETTINGS.
#include <QObject>

#include "alimama/alimama.h"
#include "desktop/application.h"
#include "desktop/program.h"
#include "desktop/startup.h"
#include "store/user_settings.h"
#include "ui/main_window.h"
#include "ui/window_frame.h"

int main(int argc, char** argv) {
  using namespace ravonde;
  PrepareProcess();
  RavondeApplication app(argc, argv);
  InstallDesktopServices(app);

  if (!RunStartupWindow()) return 0;

  SetApplicationTitle("Ravonde");
  TAlimama& alimama = *Program().Alimama;
  TForm_Main form(alimama);
  form.RunReLogin = &RunReLoginWindow;
  form.SaveSettings = [&alimama] { SaveUserSettings(alimama.User.MemberId); };
  QObject::connect(&form, &TForm_Main::Closed, &app, &QApplication::quit, Qt::QueuedConnection);
  form.FormCreate();
  CenterOnDesktop(&form);
  form.show();
  return app.exec();
}
