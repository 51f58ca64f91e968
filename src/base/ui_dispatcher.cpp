/*
 * Keeps the user-interface thread handling callbacks while slow work or a pause goes on.
 * RunWhilePumping moves a call to a worker thread and pumps until it ends. QueueDispatcher keeps
 * two queues under one mutex: posted functions it owns, and pointers to tasks whose callers are
 * blocked. Its creating thread must keep pumping, or a RunBlocking call from another thread never
 * returns.
 */
#include "base/ui_dispatcher.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <exception>

namespace ravonde {
void RunWhilePumping(UiDispatcher& ui, const std::function<void()>& call) {
  if (!ui.OnUiThread()) {
    call();
    return;
  }
  std::atomic<bool> done{false};
  std::exception_ptr error;
  // The worker must catch everything: an exception leaving a thread ends the program. It writes
  // error before done, and this thread reads error only after the join, so error needs no lock.
  std::thread worker([&] {
    try {
      call();
    } catch (...) {
      error = std::current_exception();
    }
    done.store(true);
  });
  // One millisecond: the answer is taken this much after it came, on every request.
  while (!done.load()) ui.WaitPumping(1);
  worker.join();
  if (error) std::rethrow_exception(error);
}

void PauseWhilePumping(UiDispatcher& ui, std::chrono::milliseconds pause) {
  if (pause.count() <= 0) return;
  if (ui.OnUiThread()) {
    ui.WaitPumping(static_cast<int>(pause.count()));
  } else {
    std::this_thread::sleep_for(pause);
  }
}

QueueDispatcher::QueueDispatcher() : uiThread_(std::this_thread::get_id()) {}

bool QueueDispatcher::OnUiThread() const {
  return std::this_thread::get_id() == uiThread_;
}

void QueueDispatcher::RunBlocking(const std::function<void()>& fn) {
  if (std::this_thread::get_id() == uiThread_) {
    fn();
    return;
  }
  // The queue gets a pointer to this local task; it stays valid because this function does not
  // return before RunPending has set done.
  Task task{fn};
  std::unique_lock lock(mutex_);
  queue_.push_back(&task);
  changed_.notify_all();
  changed_.wait(lock, [&] { return task.done; });
}

void QueueDispatcher::Post(std::function<void()> fn) {
  std::lock_guard lock(mutex_);
  posted_.push_back(std::move(fn));
  changed_.notify_all();
}

// Empties the posted functions before each blocking task. Callbacks run with the mutex released,
// so they may post more work or pump again themselves.
bool QueueDispatcher::RunPending() {
  bool ran = false;
  for (;;) {
    std::function<void()> posted;
    {
      std::lock_guard lock(mutex_);
      if (!posted_.empty()) {
        posted = std::move(posted_.front());
        posted_.pop_front();
      }
    }
    if (posted) {
      posted();
      ran = true;
      continue;
    }
    Task* task;
    {
      std::lock_guard lock(mutex_);
      if (queue_.empty()) return ran;
      task = queue_.front();
      queue_.pop_front();
    }
    task->fn();
    ran = true;
    std::lock_guard lock(mutex_);
    // Set under the mutex, so the waiting thread cannot miss the change. After the lock is
    // released the task may be gone and must not be touched.
    task->done = true;
    changed_.notify_all();
  }
}

// The loop body runs once even for 0 milliseconds, and the last pass takes what arrived as the
// time ran out. The lock ends with each round because RunPending locks the same mutex.
void QueueDispatcher::WaitPumping(int milliseconds) {
  auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(milliseconds);
  do {
    RunPending();
    std::unique_lock lock(mutex_);
    changed_.wait_until(lock, end, [&] { return Waiting(); });
  } while (std::chrono::steady_clock::now() < end);
  RunPending();
}

// pred is tested after a pass and before the clock, so a timeout of 0 still gives it one chance.
// It runs on the calling thread without the lock.
bool QueueDispatcher::PumpUntil(const std::function<bool()>& pred, int timeoutMilliseconds) {
  auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMilliseconds);
  for (;;) {
    RunPending();
    if (pred()) return true;
    auto now = std::chrono::steady_clock::now();
    if (now >= end) return false;
    // Wake for hand-overs at once, and every few milliseconds for state the predicate reads.
    std::unique_lock lock(mutex_);
    changed_.wait_until(lock, std::min(end, now + std::chrono::milliseconds(5)),
                        [&] { return Waiting(); });
  }
}

}  // namespace ravonde
