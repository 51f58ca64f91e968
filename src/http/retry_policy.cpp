#include "http/retry_policy.h"

#include <algorithm>
#include <cmath>

namespace ravonde {

using std::chrono::milliseconds;

milliseconds RetryPause(const RetryPolicy& policy, int attempt, std::mt19937_64& random) {
  if (attempt < 2) return milliseconds(0);
  const double cap = static_cast<double>(std::max(policy.maxPause, policy.firstPause).count());
  // Computed in doubles and capped before the conversion: a large attempt number must not
  // overflow into a short pause.
  double step = static_cast<double>(policy.firstPause.count()) *
                std::pow(std::max(policy.factor, 1.0), attempt - 2);
  step = std::min(step, cap);
  const double jitter = std::clamp(policy.jitter, 0.0, 1.0);
  const double share = 1.0 - jitter * std::uniform_real_distribution<double>(0.0, 1.0)(random);
  return milliseconds(static_cast<int64_t>(std::llround(step * share)));
}

uint64_t RandomRetrySeed() {
  std::random_device device;
  return (static_cast<uint64_t>(device()) << 32) ^ device();
}

RetrySchedule::RetrySchedule(const RetryPolicy& policy, uint64_t seed)
    : policy_(policy), deadline_(Clock::now() + policy.totalTime), random_(seed) {}

std::optional<milliseconds> RetrySchedule::Failed() {
  ++failures_;
  if (policy_.maxAttempts > 0 && failures_ >= policy_.maxAttempts) return std::nullopt;
  milliseconds pause = RetryPause(policy_, failures_ + 1, random_);
  // No attempt starts before the pauses given so far have passed, whether or not the caller
  // waited them out.
  next_ = std::max(Clock::now(), next_) + pause;
  if (next_ >= deadline_) return std::nullopt;
  return pause;
}

milliseconds RetrySchedule::Left() const {
  auto left = std::chrono::duration_cast<milliseconds>(deadline_ - Clock::now());
  return std::max(left, milliseconds(0));
}

}  // namespace ravonde
