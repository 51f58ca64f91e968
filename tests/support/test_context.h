#pragma once

#include "alimama/cookie_capture.h"
#include "app/session.h"
#include "base/build_settings.h"
#include "base/message_box.h"
#include "base/ui_dispatcher.h"
#include "platform/fake/memory_clipboard.h"
#include "platform/fake/no_desktop.h"
#include "platform/fake/recording_shell.h"
#include "service/crash_report.h"

namespace ravonde::testing {

// A test's own shared objects and the context over them: settings (those of the process unless
// given; a test points them at its servers by changing `settings`, which the context sees), the
// test's thread as the user-interface thread, a fresh session, a clipboard in memory, a shell
// that records what it was asked to open, no desktop to send on and no sign-in windows. Message
// boxes and crash reports go to the presenters given, else to standard error (a crash report then
// ends the program).
struct TestContext {
  explicit TestContext(MessageBoxPresenter* boxes = nullptr, CrashPresenter* crashes = nullptr,
                       BuildSettings buildSettings = LoadProcessSettings())
      : settings(std::move(buildSettings)),
        context(MakeContext(session, settings, ui, boxes != nullptr ? *boxes : terminalBoxes,
                            crashes != nullptr ? *crashes : terminalCrashes, cookies, clipboard,
                            shell, desktop)) {}

  BuildSettings settings;
  QueueDispatcher ui;
  Session session;
  TerminalMessageBoxPresenter terminalBoxes;
  TerminalCrashPresenter terminalCrashes;
  NoCookieCapture cookies;
  MemoryClipboard clipboard;
  RecordingShell shell;
  NoDesktop desktop;
  const Context context;
};

}  // namespace ravonde::testing
