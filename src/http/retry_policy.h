#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <random>

namespace ravonde {

// How a failed request is tried again: a bounded number of attempts, pauses that grow by a
// factor up to a cap, and a deadline after which no attempt starts. Each pause is drawn at
// random between (1 - jitter) and the whole of its step, so that clients that failed together
// do not come back together.
struct RetryPolicy {
  int maxAttempts = 4;  // attempts in all, the first included; 0: only the deadline bounds them
  std::chrono::milliseconds firstPause{500};
  double factor = 2.0;
  std::chrono::milliseconds maxPause{8000};
  double jitter = 0.5;  // 0: every pause is its whole step; 1: anything from none to the step
  std::chrono::milliseconds totalTime{60000};
};

// The pause before attempt `attempt` (2 for the first repetition); none before the first.
std::chrono::milliseconds RetryPause(const RetryPolicy& policy, int attempt,
                                     std::mt19937_64& random);

// A seed that differs from call to call, for callers that need no repeatable pauses.
uint64_t RandomRetrySeed();

// One operation's way through a policy: the deadline counts from its creation.
class RetrySchedule {
 public:
  using Clock = std::chrono::steady_clock;

  explicit RetrySchedule(const RetryPolicy& policy, uint64_t seed = RandomRetrySeed());

  // Counts a failed attempt and gives the pause before the next one, or nothing when no further
  // attempt fits: the attempts are used up, or the pause would end at or after the deadline.
  std::optional<std::chrono::milliseconds> Failed();
  // Time left until the deadline; zero once it has passed.
  std::chrono::milliseconds Left() const;
  int Failures() const { return failures_; }

 private:
  RetryPolicy policy_;
  Clock::time_point deadline_;
  Clock::time_point next_;  // the earliest start of the next attempt
  std::mt19937_64 random_;
  int failures_ = 0;
};

}  // namespace ravonde
