#include "base/ui_dispatcher.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>
#include <vector>

namespace ravonde {
namespace {

TEST(QueueDispatcher, WorkersWaitUntilTheUiThreadRanTheirCallback) {
  QueueDispatcher ui;
  const auto uiThread = std::this_thread::get_id();
  std::vector<int> order;  // touched on the user-interface thread only
  std::atomic<int> finished{0};
  std::vector<std::thread> workers;
  for (int i = 0; i < 4; ++i) {
    workers.emplace_back([&, i] {
      ui.RunBlocking([&, i] {
        EXPECT_EQ(std::this_thread::get_id(), uiThread);
        order.push_back(i);
      });
      // The callback has run by the time RunBlocking returns.
      ++finished;
    });
  }
  EXPECT_TRUE(ui.PumpUntil([&] { return finished == 4; }, 5000));
  for (auto& w : workers) w.join();
  EXPECT_EQ(order.size(), 4u);
}

TEST(QueueDispatcher, RunsImmediatelyOnTheUiThreadAndWaitPumpingWaits) {
  QueueDispatcher ui;
  bool ran = false;
  ui.RunBlocking([&] { ran = true; });
  EXPECT_TRUE(ran);

  auto start = std::chrono::steady_clock::now();
  ui.WaitPumping(0);
  ui.WaitPumping(-5);
  EXPECT_LT(std::chrono::steady_clock::now() - start,
            std::chrono::milliseconds(1000));  // no wait, even on a busy machine

  std::thread worker([&] { ui.RunBlocking([&] { ran = false; }); });
  start = std::chrono::steady_clock::now();
  ui.WaitPumping(150);  // handles the hand-over during the wait and still waits it out
  EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(150));
  worker.join();
  EXPECT_FALSE(ran);
  EXPECT_FALSE(ui.PumpUntil([] { return false; }, 20));
}

}  // namespace
}  // namespace ravonde
