#pragma once

#include <chrono>
#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>

namespace ravonde {

// The hand-over from a worker thread to the user-interface thread. Workers never touch the user
// interface themselves: they hand a callback over and wait until the user-interface thread has
// run it. The desktop program implements this with its event loop.
class UiDispatcher {
 public:
  virtual ~UiDispatcher() = default;
  // Runs fn on the user-interface thread and returns after it has run. Called on the
  // user-interface thread itself, runs fn at once.
  virtual void RunBlocking(const std::function<void()>& fn) = 0;
  // Queues fn to run on the user-interface thread and returns at once, for reports a worker need
  // not wait for (progress). fn must check that what it uses still exists when it runs.
  virtual void Post(std::function<void()> fn) = 0;
  // Processes pending hand-overs for at least `milliseconds` (at least one pass when 0 or less),
  // so that the user interface stays live during a wait.
  virtual void WaitPumping(int milliseconds) = 0;
  // True on the user-interface thread.
  virtual bool OnUiThread() const = 0;
};

// Runs a blocking call (a network request) without freezing the user interface: on the
// user-interface thread the call runs on a thread of its own while this thread keeps pumping, so
// windows paint and take input meanwhile, and what the call hands over runs; on any other thread
// it runs at once. An exception of the call reaches the caller.
void RunWhilePumping(UiDispatcher& ui, const std::function<void()>& call);
// A pause between attempts: pumping on the user-interface thread, sleeping elsewhere.
void PauseWhilePumping(UiDispatcher& ui, std::chrono::milliseconds pause);

// A dispatcher for programs without an event loop (the command-line tool, tests): the thread that
// created it is the user-interface thread and runs the queued callbacks while it pumps.
class QueueDispatcher : public UiDispatcher {
 public:
  QueueDispatcher();
  void RunBlocking(const std::function<void()>& fn) override;
  void Post(std::function<void()> fn) override;
  void WaitPumping(int milliseconds) override;
  bool OnUiThread() const override;
  // Pumps until pred() is true; false when `timeoutMilliseconds` passed first.
  bool PumpUntil(const std::function<bool()>& pred, int timeoutMilliseconds);

 private:
  struct Task {
    std::function<void()> fn;
    bool done = false;
  };
  bool RunPending();
  bool Waiting() const { return !queue_.empty() || !posted_.empty(); }

  std::thread::id uiThread_;
  std::mutex mutex_;
  std::condition_variable changed_;
  std::deque<Task*> queue_;
  std::deque<std::function<void()>> posted_;
};

}  // namespace ravonde
