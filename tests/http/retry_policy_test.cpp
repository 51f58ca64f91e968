// The one retry policy of downloads and platform requests: pauses that back off within bounds,
// and a bounded number of attempts within a deadline.
#include "http/retry_policy.h"

#include <gtest/gtest.h>

#include <vector>

namespace ravonde {
namespace {

using std::chrono::milliseconds;

std::vector<milliseconds> Pauses(const RetryPolicy& policy, uint64_t seed, int attempts) {
  std::mt19937_64 random(seed);
  std::vector<milliseconds> pauses;
  for (int attempt = 1; attempt <= attempts; ++attempt) {
    pauses.push_back(RetryPause(policy, attempt, random));
  }
  return pauses;
}

TEST(RetryPolicy, PausesGrowByTheFactorUpToTheCapWithinTheirJitter) {
  RetryPolicy policy;
  policy.firstPause = milliseconds(100);
  policy.factor = 3.0;
  policy.maxPause = milliseconds(2000);
  policy.jitter = 0.5;
  // The whole step before each attempt: none, 100, 300, 900, 2000 (capped), 2000, ...
  const long long steps[] = {0, 0, 100, 300, 900, 2000, 2000, 2000};
  for (uint64_t seed : {1u, 2u, 3u}) {
    std::vector<milliseconds> pauses = Pauses(policy, seed, 7);
    for (int attempt = 1; attempt <= 7; ++attempt) {
      SCOPED_TRACE(::testing::Message() << "seed " << seed << ", attempt " << attempt);
      const long long pause = pauses[attempt - 1].count();
      EXPECT_LE(pause, steps[attempt]);
      EXPECT_GE(pause, steps[attempt] / 2);
    }
  }
  // Far attempts stay at the cap instead of overflowing into short pauses.
  std::mt19937_64 random(4);
  EXPECT_GE(RetryPause(policy, 5000, random), milliseconds(1000));
  EXPECT_LE(RetryPause(policy, 5000, random), milliseconds(2000));
}

TEST(RetryPolicy, TheSameSeedGivesTheSamePausesAndOthersSpreadThem) {
  RetryPolicy policy;
  EXPECT_EQ(Pauses(policy, 42, 6), Pauses(policy, 42, 6));
  EXPECT_NE(Pauses(policy, 42, 6), Pauses(policy, 43, 6));
  policy.jitter = 0;
  EXPECT_EQ(Pauses(policy, 42, 4),
            (std::vector<milliseconds>{milliseconds(0), milliseconds(500), milliseconds(1000),
                                       milliseconds(2000)}));
}

TEST(RetrySchedule, AnotherAttemptFitsOnlyWithinTheCountAndTheDeadline) {
  struct Case {
    const char* what;
    int maxAttempts;
    long long firstPause, totalTime;
    int pausesGiven;  // failed attempts that get a next one
  } cases[] = {
      {"the count ends it", 3, 0, 60000, 2},
      {"one attempt only", 1, 0, 60000, 0},
      {"a pause that would end after the deadline", 10, 40000, 60000, 1},
      {"no count: the deadline ends it", 0, 40000, 60000, 1},
      {"no time at all", 5, 0, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    RetryPolicy policy;
    policy.maxAttempts = c.maxAttempts;
    policy.firstPause = milliseconds(c.firstPause);
    policy.maxPause = milliseconds(c.firstPause);
    policy.jitter = 0;
    policy.totalTime = milliseconds(c.totalTime);
    RetrySchedule schedule(policy, 7);
    int given = 0;
    // Pauses are not waited here: the schedule only tells whether one fits.
    while (given < 100 && schedule.Failed()) ++given;
    EXPECT_EQ(given, c.pausesGiven);
    EXPECT_EQ(schedule.Failures(), given + 1);
  }
}

}  // namespace
}  // namespace ravonde
