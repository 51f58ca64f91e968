#pragma once

#include "base/ui_dispatcher.h"

namespace ravonde {

// The hand-over to the user-interface thread through Qt's event loop: the callback is queued onto
// the application object and the worker blocks until it has run.
class QtUiDispatcher : public UiDispatcher {
 public:
  void RunBlocking(const std::function<void()>& fn) override;
  void Post(std::function<void()> fn) override;
  void WaitPumping(int milliseconds) override;
  bool OnUiThread() const override;
};

// The program's dispatcher; it keeps no state of its own (the queue is the application's).
QtUiDispatcher& QtDispatcher();

// Processes pending window messages for at least milliseconds (one pass when 0 or less); the
// user interface stays live, so handlers may run inside the wait.
void WaitPumping(int milliseconds);

}  // namespace ravonde
