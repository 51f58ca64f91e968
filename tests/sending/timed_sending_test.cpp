// The timed-sending loop against a recording host: which item each countdown announces, what is
// loaded and sent, and when the run ends.
#include "sending/timed_sending.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "base/codepage.h"

namespace ravonde {
namespace {

// Records the run as a timeline; the user cancels the countdown numbered cancelAt (from 1).
class RecordingHost : public TimedSendingHost {
 public:
  // 0 never matches, because countdowns is already 1 at the first comparison; such a run must end
  // by itself.
  int cancelAt = 0;
  // The indexes the random source answers, in turn.
  std::vector<size_t> randoms;
  // The counts the random source was asked about.
  std::vector<size_t> randomCounts;
  std::vector<std::string> timeline;
  int countdowns = 0;

  // Records before deciding, so a cancelled countdown still appears in the timeline and in
  // countdowns. Returning false is the cancel.
  bool Countdown(int seconds, const std::string& pattern) override {
    ++countdowns;
    timeline.push_back("countdown " + AnsiToUtf8Text(CountdownText(pattern, seconds)));
    // A loop that never ends fails the test instead of hanging it.
    return countdowns != cancelAt && countdowns < 100;
  }
  void Load(int64_t id) override { timeline.push_back("load " + std::to_string(id)); }
  void Send(bool sendQQ, bool sendWeixin) override {
    timeline.push_back(std::string("send") + (sendQQ ? " qq" : "") + (sendWeixin ? " wx" : ""));
  }
  // Answers are used up from the front, and 0 is given once they run out. They are not checked
  // against count, so a test must choose indexes that fit the items still available.
  size_t RandomIndex(size_t count) override {
    randomCounts.push_back(count);
    const size_t index = randoms.empty() ? 0 : randoms.front();
    if (!randoms.empty()) randoms.erase(randoms.begin());
    return index;
  }

  // The ids loaded, each of which must be followed by its send.
  std::vector<int64_t> Sent() const {
    std::vector<int64_t> ids;
    for (size_t i = 0; i < timeline.size(); ++i) {
      if (timeline[i].rfind("load ", 0) != 0) continue;
      // A failed check here marks the test as failed but does not stop it, so the ids are still
      // collected and compared.
      EXPECT_TRUE(i + 1 < timeline.size() && timeline[i + 1].rfind("send", 0) == 0);
      ids.push_back(std::stoll(timeline[i].substr(5)));
    }
    return ids;
  }
};

// Ids start at 1, so an id is always one more than the item's index in the list.
std::vector<TAuction> Items(int count) {
  std::vector<TAuction> items;
  for (int i = 1; i <= count; ++i) {
    TAuction item;
    item.id = i;
    item.title = "item " + std::to_string(i);
    items.push_back(item);
  }
  return items;
}

TEST(TimedSendingTest, OrdersPickTheItemsAndOnceEndsTheRun) {
  struct Case {
    const char* what;
    TimedOrder order;
    bool once;
    int cancelAt;
    std::vector<size_t> randoms;
    std::vector<int64_t> sent;
    int countdowns;
    std::vector<size_t> randomCounts;
  };
  // In "random once", index 2 of {1, 2, 3} is item 3, then index 0 of {1, 2} is item 1, and item 2
  // remains; hence the counts 3, 2, 1. In "random repeats" the fourth pick is made and announced
  // but its countdown is cancelled, so four counts go with three sends. The first case likewise
  // cancels countdown 8 after seven sends.
  const Case cases[] = {
      {"sequence repeats until cancelled",
       TimedOrder::kSequence,
       false,
       8,
       {},
       {1, 2, 3, 1, 2, 3, 1},
       8,
       {}},
      {"sequence once ends after the last item",
       TimedOrder::kSequence,
       true,
       0,
       {},
       {1, 2, 3},
       3,
       {}},
      {"sequence once cancelled midway", TimedOrder::kSequence, true, 2, {}, {1}, 2, {}},
      {"random once picks among the items left",
       TimedOrder::kRandom,
       true,
       0,
       {2, 0, 0},
       {3, 1, 2},
       3,
       {3, 2, 1}},
      {"random repeats may pick an item again",
       TimedOrder::kRandom,
       false,
       4,
       {1, 1, 2, 0},
       {2, 2, 3},
       4,
       {3, 3, 3, 3}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    RecordingHost host;
    host.cancelAt = c.cancelAt;
    host.randoms = c.randoms;
    TimedSendingOptions options;
    options.interval = 300;
    options.order = c.order;
    options.once = c.once;
    RunTimedSending(Items(3), options, host);
    EXPECT_EQ(host.Sent(), c.sent);
    EXPECT_EQ(host.countdowns, c.countdowns);
    EXPECT_EQ(host.randomCounts, c.randomCounts);
  }
}

TEST(TimedSendingTest, EachCountdownAnnouncesTheItemThatIsThenSentToTheChosenTargets) {
  RecordingHost host;
  // With two items, the third countdown has wrapped round to item 1; cancelling it leaves the
  // announcement without a load or send.
  host.cancelAt = 3;
  TimedSendingOptions options;
  options.interval = 5;
  options.order = TimedOrder::kSequence;
  options.sendQQ = false;
  options.sendWeixin = true;
  RunTimedSending(Items(2), options, host);
  // Comparing the whole timeline fixes the order of the steps too: announce, load, send, with no
  // load before the countdown has run out.
  EXPECT_EQ(host.timeline,
            (std::vector<std::string>{"countdown 5 秒后发送 [item 1]...", "load 1", "send wx",
                                      "countdown 5 秒后发送 [item 2]...", "load 2", "send wx",
                                      "countdown 5 秒后发送 [item 1]..."}));
}

TEST(TimedSendingTest, CancellingTheFirstCountdownSendsNothing) {
  // Both orders are tried because they choose the first item differently, yet neither may load or
  // send it before the countdown completes.
  for (TimedOrder order : {TimedOrder::kRandom, TimedOrder::kSequence}) {
    RecordingHost host;
    host.cancelAt = 1;
    TimedSendingOptions options;
    options.interval = 1;
    options.order = order;
    RunTimedSending(Items(3), options, host);
    EXPECT_EQ(host.countdowns, 1);
    EXPECT_TRUE(host.Sent().empty());
  }
}

TEST(TimedSendingTest, TitlesShowTheirPercentSignsAsTheyAre) {
  struct Case {
    const char* title;
    int remaining;
    const char* shown;
  };
  // The title becomes part of the pattern that later receives the seconds. A %d inside it must
  // therefore not take the number, and %% must not shrink to one sign: with 12 seconds left, only
  // the leading number is filled in. An empty title still keeps its brackets.
  for (const Case& c : {Case{"满100减20%", 0, "0 秒后发送 [满100减20%]..."},
                        Case{"100%d纯棉 %%", 12, "12 秒后发送 [100%d纯棉 %%]..."},
                        Case{"", 1, "1 秒后发送 []..."}}) {
    SCOPED_TRACE(c.title);
    EXPECT_EQ(AnsiToUtf8Text(CountdownText(CountdownPattern(Ansi(c.title)), c.remaining)), c.shown);
  }
}

}  // namespace
}  // namespace ravonde
