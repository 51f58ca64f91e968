#include "conversion/ordered_steps.h"

#include <thread>

namespace ravonde {

OrderedSteps::~OrderedSteps() {
  // A run that ended by an exception drops its steps; their requests still finish first.
  for (Step& step : steps_) {
    while (step.answered && !step.answered()) Pause();
  }
  for (const std::function<bool()>& answered : tracked_) {
    while (!answered()) Pause();
  }
}

void OrderedSteps::Then(std::function<void()> apply, std::function<bool()> answered) {
  steps_.push_back({std::move(apply), std::move(answered)});
  ApplyAnswered();
}

void OrderedSteps::ApplyAnswered() {
  while (!steps_.empty() && (!steps_.front().answered || steps_.front().answered())) {
    Step step = std::move(steps_.front());
    steps_.pop_front();
    step.apply();
  }
}

void OrderedSteps::ApplyAll() {
  while (!steps_.empty()) {
    ApplyAnswered();
    if (!steps_.empty()) Pause();
  }
}

void OrderedSteps::MakeRoom() {
  for (ApplyAnswered(); steps_.size() > kMaxQueued; ApplyAnswered()) Pause();
}

void OrderedSteps::Pause() {
  // One millisecond: every request of a run waits here, so a longer pause adds to each.
  if (ui_.OnUiThread()) {
    ui_.WaitPumping(1);
  } else {
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
}

}  // namespace ravonde
