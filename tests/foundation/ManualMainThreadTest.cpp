/*
 * Checks a main thread that tests drive by hand. Posted tasks sit in a queue until the creating
 * thread pumps it, and timers fire only when the test advances a virtual clock. Workers may post
 * tasks or block in runSync, so the creating thread has to keep pumping, usually through runUntil,
 * until they are served. Real time serves only to limit such waiting.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <future>
#include <string>
#include <thread>
#include <vector>

#include "support/VISManualMainThread.h"

namespace {

using std::chrono::milliseconds;
using std::chrono::seconds;

// Generous real-time limit for conditions that worker threads satisfy; never a sleep.
constexpr milliseconds kPatience{10000};

TEST(ManualMainThread, PostedTasksWaitForThePump) {
  VISManualMainThread main;
  std::vector<int> order;
  main.post([&] { order.push_back(1); });
  main.post([&] {
    order.push_back(2);
    main.post([&] { order.push_back(3); });  // posted by a task: runs in the same pump
  });
  EXPECT_TRUE(order.empty());
  // Only two so far: the third task is posted when the second one runs. The pump below counts it
  // as well and returns 3.
  EXPECT_EQ(main.pendingTaskCount(), 2u);
  EXPECT_EQ(main.runPending(), 3u);
  EXPECT_EQ(order, (std::vector<int>{1, 2, 3}));
  EXPECT_EQ(main.runPending(), 0u);
}

TEST(ManualMainThread, IsMainThreadOnlyOnTheCreatingThread) {
  VISManualMainThread main;
  EXPECT_TRUE(main.isMainThread());
  // Starts as true, so the test fails if the thread never sets it.
  bool elsewhere = true;
  std::thread([&] { elsewhere = main.isMainThread(); }).join();
  EXPECT_FALSE(elsewhere);
}

TEST(ManualMainThread, RunSyncOnTheMainThreadRunsInline) {
  VISManualMainThread main;
  bool ran = false;
  // Queueing the task would deadlock, since the caller is the very thread that has to run it.
  main.runSync([&] { ran = true; });
  EXPECT_TRUE(ran);
  EXPECT_EQ(main.pendingTaskCount(), 0u);
}

TEST(ManualMainThread, RunSyncFromAWorkerBlocksUntilTheMainThreadRunsIt) {
  VISManualMainThread main;
  std::atomic<bool> ranOnMain{false};
  std::atomic<bool> returned{false};
  std::thread worker([&] {
    main.runSync([&] { ranOnMain = main.isMainThread(); });
    returned = true;
  });
  // The worker cannot return before the task has run here.
  ASSERT_TRUE(main.runUntil([&] { return ranOnMain.load(); }, kPatience));
  worker.join();
  EXPECT_TRUE(returned);
}

TEST(ManualMainThread, RunSyncWaiterIsReleasedWhenTheThreadGoesAway) {
  auto main = std::make_unique<VISManualMainThread>();
  std::atomic<bool> ran{false};
  // The worker gets its own copy of the raw pointer, because main itself is reset below while the
  // worker is still inside runSync.
  std::thread worker([&, thread = main.get()] { thread->runSync([&] { ran = true; }); });
  const auto deadline = std::chrono::steady_clock::now() + kPatience;
  // The task must be in the queue before the reset; otherwise the worker could call into an object
  // that is already gone.
  while (main->pendingTaskCount() == 0 && std::chrono::steady_clock::now() < deadline) {
    std::this_thread::yield();
  }
  EXPECT_EQ(main->pendingTaskCount(), 1u);
  main.reset();  // drops the task unrun and must wake the worker
  worker.join();
  EXPECT_FALSE(ran);
}

TEST(ManualMainThread, TimersFireOnTheVirtualClockInTimeOrder) {
  VISManualMainThread main;
  std::vector<std::string> fired;
  // Scheduled first but due last, so the due time decides. The two timers at 100 ms fire in the
  // order in which they were scheduled.
  main.scheduleOnce(milliseconds(300),
                    [&] { fired.push_back("c@" + std::to_string(main.now().count())); });
  main.scheduleOnce(milliseconds(100),
                    [&] { fired.push_back("a@" + std::to_string(main.now().count())); });
  main.scheduleOnce(milliseconds(100),
                    [&] { fired.push_back("b@" + std::to_string(main.now().count())); });
  main.advance(milliseconds(99));
  EXPECT_TRUE(fired.empty());
  // Brings the clock to exactly 100 ms: a timer fires on reaching its due time, not only after
  // passing it.
  main.advance(milliseconds(1));
  EXPECT_EQ(fired, (std::vector<std::string>{"a@100", "b@100"}));
  // Within this one step the clock stands at 300 when "c" runs and goes on to 1100 afterwards.
  main.advance(seconds(1));
  EXPECT_EQ(fired, (std::vector<std::string>{"a@100", "b@100", "c@300"}));
  EXPECT_EQ(main.now(), milliseconds(1100));
  EXPECT_EQ(main.activeTimerCount(), 0u);
}

TEST(ManualMainThread, RepeatingTimerFiresOncePerIntervalUntilCancelled) {
  VISManualMainThread main;
  std::vector<long> ticks;
  VISMainThread::TimerId timer =
      main.scheduleRepeating(seconds(1), [&] { ticks.push_back(main.now().count()); });
  main.advance(milliseconds(3500));
  EXPECT_EQ(ticks, (std::vector<long>{1000, 2000, 3000}));
  // Counted from the last due time of 3000, not from 3500 where the advance stopped, so the ticks
  // do not drift.
  EXPECT_EQ(main.nextTimerDue(), milliseconds(4000));
  main.cancelTimer(timer);
  main.advance(seconds(10));
  EXPECT_EQ(ticks.size(), 3u);
  main.cancelTimer(timer);  // cancelling twice does nothing
  // An id that belongs to no timer is ignored too.
  main.cancelTimer(12345);
}

TEST(ManualMainThread, TimersScheduledByTimersFireWithinTheSameAdvance) {
  VISManualMainThread main;
  std::vector<long> fired;
  main.scheduleOnce(milliseconds(100), [&] {
    fired.push_back(main.now().count());
    // The delay counts from 100, when the outer timer fires, not from the end of the advance at
    // 200. This one is therefore due at 150, within the same advance, and the next at 600.
    main.scheduleOnce(milliseconds(50), [&] { fired.push_back(main.now().count()); });
    main.scheduleOnce(milliseconds(500), [&] { fired.push_back(main.now().count()); });
  });
  main.advance(milliseconds(200));
  EXPECT_EQ(fired, (std::vector<long>{100, 150}));
  main.advance(milliseconds(400));
  EXPECT_EQ(fired, (std::vector<long>{100, 150, 600}));
}

TEST(ManualMainThread, RepeatingTimerMayCancelItselfAndTasksRunBetweenTimers) {
  VISManualMainThread main;
  std::vector<std::string> events;
  // Declared ahead so that the callback can refer to it. It has its value before the first tick,
  // because timers fire only in advance().
  VISMainThread::TimerId timer = 0;
  int count = 0;
  timer = main.scheduleRepeating(milliseconds(10), [&] {
    events.push_back("tick");
    main.post([&] { events.push_back("posted"); });
    if (++count == 2) main.cancelTimer(timer);
  });
  main.advance(milliseconds(100));
  // Each posted task runs right after its tick, not together with the others at the end, and no
  // third tick follows the cancelling.
  EXPECT_EQ(events, (std::vector<std::string>{"tick", "posted", "tick", "posted"}));
}

TEST(ManualMainThread, RunUntilPumpsTasksPostedByWorkers) {
  VISManualMainThread main;
  std::atomic<int> onMain{0};
  std::vector<std::thread> workers;
  for (int i = 0; i < 4; ++i) {
    workers.emplace_back([&] {
      for (int k = 0; k < 25; ++k)
        main.post([&] {
          // Counts only tasks run on the main thread, so reaching 4 × 25 = 100 proves that none
          // was lost or run on a worker.
          if (main.isMainThread()) ++onMain;
        });
    });
  }
  EXPECT_TRUE(main.runUntil([&] { return onMain.load() == 100; }, kPatience));
  for (auto& worker : workers) worker.join();
  EXPECT_EQ(onMain.load(), 100);
}

TEST(ManualMainThread, RunUntilGivesUpAfterTheTimeout) {
  VISManualMainThread main;
  EXPECT_FALSE(main.runUntil([] { return false; }, milliseconds(20)));
  // Even with a timeout of zero the condition is tested at least once.
  EXPECT_TRUE(main.runUntil([] { return true; }, milliseconds(0)));
}

}  // namespace
