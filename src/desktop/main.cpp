// ravonde: the desktop program. It takes no arguments but --version and --help; settings of the
// build may be overridden by settings files (see LoadProcessSettings).
#include <QObject>

#include "alimama/alimama.h"
#include "app/session.h"
#include "base/build_settings.h"
#include "base/codepage.h"
#include "desktop/application.h"
#include "desktop/program_info.h"
#include "desktop/startup.h"
#include "desktop/startup_trace.h"
#include "ui/main_window.h"
#include "ui/window_frame.h"

int main(int argc, char** argv) {
  using namespace ravonde;
  TraceStartup("main");
  if (std::optional<int> status = AnswerInformationOptions(argc, argv)) return *status;
  PrepareProcess();
  RavondeApplication app(argc, argv);
  TraceStartup("application made");
  const BuildSettings settings = LoadProcessSettings();
  SetAnsiCodePage(settings.ansiCodePage);
  LogProgramFolders(settings);
  InstallDesktopServices(app, settings);
  TraceStartup("settings and desktop services");
  // The state of the run; it ends with the process, after every window that uses it.
  Session session;
  const Context context = DesktopContext(session, settings);
  app.SetCrashContext(&context);
  TraceStartup("context made");

  if (!RunStartupWindow(context)) return 0;
  TraceStartup("signed in");

  SetApplicationTitle("Ravonde");
  TAlimama& alimama = *session.Alimama;
  TForm_Main form(context, alimama);
  form.RunReLogin = [&context] { return RunReLoginWindow(context); };
  form.SaveSettings = [&context] { context.member.SaveSettings(context.settings); };
  QObject::connect(&form, &TForm_Main::Closed, &app, &QApplication::quit, Qt::QueuedConnection);
  form.FormCreate();
  CenterOnDesktop(&form);
  form.show();
  TraceStartup("main window shown");
  return app.exec();
}
