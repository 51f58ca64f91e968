#pragma once

#include <chrono>
#include <deque>
#include <functional>
#include <future>
#include <utility>
#include <vector>

#include "base/ui_dispatcher.h"

namespace ravonde {

// Starts a blocking call (a request) on a thread of its own; its answer is read with
// OrderedSteps::Await or as a step's condition.
template <typename Fn>
auto StartRequest(Fn fn) {
  return std::async(std::launch::async, std::move(fn)).share();
}

template <typename T>
bool Answered(const std::shared_future<T>& call) {
  return !call.valid() || call.wait_for(std::chrono::seconds(0)) == std::future_status::ready;
}

// The results of a conversion in the order of the sequential run, while the requests behind them
// go out together: each step (a log line, a change of the text) is queued behind the ones before
// it and applied once the requests it names have answered, so that the log, the text and the
// panels come out exactly as if every request had been waited for in turn.
class OrderedSteps {
 public:
  explicit OrderedSteps(UiDispatcher& ui) : ui_(ui) {}
  OrderedSteps(const OrderedSteps&) = delete;
  OrderedSteps& operator=(const OrderedSteps&) = delete;
  // Waits for what was queued: a step keeps references to the run.
  ~OrderedSteps();

  // Queues apply behind every step queued before; it runs at once when nothing waits before it
  // and answered (when given) is already true.
  void Then(std::function<void()> apply, std::function<bool()> answered = {});
  // Applies the steps at the front whose requests have answered.
  void ApplyAnswered();
  // Applies every queued step, waiting for their requests.
  void ApplyAll();
  // Applies steps, waiting for their requests, until at most kMaxQueued remain: a text of many
  // links keeps a bounded number of requests (and threads) going.
  void MakeRoom();
  static constexpr size_t kMaxQueued = 8;
  // A call that no step names but that must have finished before the run's state goes away.
  template <typename T>
  void Track(const std::shared_future<T>& call) {
    tracked_.push_back([call] { return Answered(call); });
  }

  // The answer of a call, applying the steps whose requests answer meanwhile. A call that
  // failed first lets every step queued before it be applied: they came first.
  template <typename T>
  const T& Await(const std::shared_future<T>& call) {
    while (!Answered(call)) {
      ApplyAnswered();
      Pause();
    }
    ApplyAnswered();
    try {
      return call.get();
    } catch (...) {
      ApplyAll();
      throw;
    }
  }

 private:
  struct Step {
    std::function<void()> apply;
    std::function<bool()> answered;
  };
  // A short wait that keeps the user interface live on its thread.
  void Pause();

  UiDispatcher& ui_;
  std::deque<Step> steps_;
  std::vector<std::function<bool()>> tracked_;
};

}  // namespace ravonde
