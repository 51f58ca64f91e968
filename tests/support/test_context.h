#pragma once

#include "app/session.h"
#include "base/build_settings.h"
#include "base/message_box.h"
#include "base/ui_dispatcher.h"
#include "platform/fake/memory_clipboard.h"
#include "platform/fake/recording_shell.h"

namespace ravonde::testing {

// A test's own shared objects and the context over them: a fresh session, message boxes on
// standard error, a clipboard in memory and a shell that records what it was asked to open.
// Fixtures that record message boxes build their context with MakeContext instead.
struct TestContext {
  Session session;
  TerminalMessageBoxPresenter boxes;
  MemoryClipboard clipboard;
  RecordingShell shell;
  const Context context = MakeContext(session, Settings(), Ui(), boxes, clipboard, shell);
};

}  // namespace ravonde::testing
