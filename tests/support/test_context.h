#pragma once

#include "alimama/cookie_capture.h"
#include "app/session.h"
#include "base/build_settings.h"
#include "base/message_box.h"
#include "base/ui_dispatcher.h"
#include "platform/fake/memory_clipboard.h"
#include "platform/fake/recording_shell.h"
#include "service/crash_report.h"

namespace ravonde::testing {

// A test's own shared objects and the context over them: the settings of the process (a test
// points them at its servers by changing `settings`, which the context sees), the test's thread
// as the user-interface thread, a fresh session, message boxes on standard error, a clipboard in
// memory, a shell that records what it was asked to open, crash reports that end the program
// and no sign-in windows. Fixtures that record message boxes
// build their context with MakeContext instead.
struct TestContext {
  BuildSettings settings = LoadProcessSettings();
  QueueDispatcher ui;
  Session session;
  TerminalMessageBoxPresenter boxes;
  TerminalCrashPresenter crashes;
  NoCookieCapture cookies;
  MemoryClipboard clipboard;
  RecordingShell shell;
  const Context context =
      MakeContext(session, settings, ui, boxes, crashes, cookies, clipboard, shell);
};

}  // namespace ravonde::testing
