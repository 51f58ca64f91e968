#pragma once

#include <QApplication>

#include "base/context.h"
#include "desktop/system_devices.h"
#include "platform/shell.h"
#include "ui/exception_window.h"

namespace ravonde {

struct Session;

// The application object of the desktop program: every error that no handler caught and that
// reaches the event loop goes to the crash handler, in the name of the object whose event raised
// it.
class RavondeApplication : public QApplication {
  Q_OBJECT
 public:
  RavondeApplication(int& argc, char** argv);
  bool notify(QObject* receiver, QEvent* event) override;
  // The context whose service hears of crashes; until one is set an uncaught error ends the
  // program. It outlives the event loop.
  void SetCrashContext(const Context* context) { context_ = context; }

 private:
  const Context* context_ = nullptr;
};

// The class name of an object as the crash report names it, without the namespace.
std::string CrashObjectName(const QObject* object);

// Sets up the process before the application object exists: the command scheme of the service's
// pages. Call first in main.
void PrepareProcess();

// Prepares the application: Qt's Chinese texts, the CA of the settings for the web views and the
// default font.
void InstallDesktopServices(QApplication& app, const BuildSettings& settings);

// The context of the desktop program for a session: the given settings, the Qt dispatcher, message
// box and sign-in windows, the system's devices (system_devices.h) with the shell the system's
// unless a test gives its own, and the crash window (one that ends the program unless a test
// gives its own). Call after InstallDesktopServices; the session, the settings, the shell and
// the presenter outlive the context.
Context DesktopContext(Session& session, const BuildSettings& settings,
                       Shell& shell = SystemShell(), CrashPresenter& crashes = QtCrashes());

// The application title (the one that the task bar shows).
void SetApplicationTitle(const QString& title);

}  // namespace ravonde
