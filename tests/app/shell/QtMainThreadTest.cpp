#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

#include "ShellTestSupport.h"
#include "app/qt/VISQtMainThread.h"

using namespace std::chrono_literals;

class QtMainThreadTest : public ::testing::Test {
 protected:
  void SetUp() override { shellTestApplication(); }
  VISQtMainThread mainThread;
};

TEST_F(QtMainThreadTest, TasksFromOtherThreadsRunOnTheMainThread) {
  std::atomic<int> ranOnMain{0};
  std::atomic<int> ranElsewhere{0};
  std::vector<std::thread> workers;
  for (int i = 0; i < 4; ++i) {
    workers.emplace_back([&] {
      EXPECT_FALSE(mainThread.isMainThread());
      mainThread.post([&] { (mainThread.isMainThread() ? ranOnMain : ranElsewhere)++; });
    });
  }
  for (auto& worker : workers) worker.join();
  EXPECT_TRUE(pumpUntil([&] { return ranOnMain + ranElsewhere == 4; }));
  EXPECT_EQ(ranOnMain, 4);
}

TEST_F(QtMainThreadTest, RunSyncWaitsForTheMainThreadAndRunsInlineThere) {
  bool inline_ = false;
  mainThread.runSync([&] { inline_ = true; });
  EXPECT_TRUE(inline_);

  std::atomic<bool> workerDone{false};
  // Atomic for ThreadSanitizer's sake: the hand-over inside Qt's blocking queued call is in
  // uninstrumented code, so it cannot see that the write happens before runSync returns.
  std::atomic<int> value{0};
  std::thread worker([&] {
    mainThread.runSync([&] { value = mainThread.isMainThread() ? 42 : -1; });
    // runSync returned, so the task has run.
    EXPECT_EQ(value.load(), 42);
    workerDone = true;
  });
  EXPECT_TRUE(pumpUntil([&] { return workerDone.load(); }));
  worker.join();
}

TEST_F(QtMainThreadTest, OneShotTimersFireOnceAndCancelledOnesNever) {
  int fired = 0;
  bool cancelledFired = false;
  bool sentinel = false;
  mainThread.scheduleOnce(10ms, [&] { ++fired; });
  auto cancelled = mainThread.scheduleOnce(20ms, [&] { cancelledFired = true; });
  mainThread.cancelTimer(cancelled);
  mainThread.cancelTimer(99999);  // unknown: nothing happens
  mainThread.scheduleOnce(200ms, [&] { sentinel = true; });
  EXPECT_TRUE(pumpUntil([&] { return sentinel; }));
  EXPECT_EQ(fired, 1);
  EXPECT_FALSE(cancelledFired);
}

TEST_F(QtMainThreadTest, RepeatingTimersRunUntilCancelledAlsoFromAnotherThread) {
  int ticks = 0;
  VISMainThread::TimerId timer = 0;
  std::thread scheduler([&] { timer = mainThread.scheduleRepeating(5ms, [&] { ++ticks; }); });
  scheduler.join();
  EXPECT_TRUE(pumpUntil([&] { return ticks >= 3; }));
  std::thread canceller([&] { mainThread.cancelTimer(timer); });
  canceller.join();
  // Posted after the cancellation, so it runs once the timer is stopped.
  bool cancelDone = false;
  mainThread.post([&] { cancelDone = true; });
  EXPECT_TRUE(pumpUntil([&] { return cancelDone; }));
  int afterCancel = ticks;
  bool sentinel = false;
  mainThread.scheduleOnce(60ms, [&] { sentinel = true; });
  EXPECT_TRUE(pumpUntil([&] { return sentinel; }));
  EXPECT_EQ(ticks, afterCancel);
}

// A job thread schedules a time-out and the main thread cancels it before the loop has started
// the timer: it must never fire.
TEST_F(QtMainThreadTest, ATimerCancelledOnTheMainThreadBeforeItStartedNeverFires) {
  struct Case {
    const char* name;
    bool repeating;
  };
  for (const Case& c : {Case{"one-shot", false}, Case{"repeating", true}}) {
    int fired = 0;
    VISMainThread::TimerId timer = 0;
    std::thread scheduler([&] {
      auto task = [&] { ++fired; };
      timer = c.repeating ? mainThread.scheduleRepeating(0ms, task)
                          : mainThread.scheduleOnce(0ms, task);
    });
    scheduler.join();
    mainThread.cancelTimer(timer);
    // Started after the cancelled one and due later, so it fires after it would have.
    bool sentinel = false;
    mainThread.scheduleOnce(50ms, [&] { sentinel = true; });
    EXPECT_TRUE(pumpUntil([&] { return sentinel; })) << c.name;
    EXPECT_EQ(fired, 0) << c.name;
  }
}

TEST_F(QtMainThreadTest, ATimerMayCancelItselfAndScheduleAnother) {
  int ticks = 0;
  bool next = false;
  VISMainThread::TimerId timer = 0;
  timer = mainThread.scheduleRepeating(5ms, [&] {
    ++ticks;
    mainThread.cancelTimer(timer);
    mainThread.scheduleOnce(5ms, [&] { next = true; });
  });
  EXPECT_TRUE(pumpUntil([&] { return next; }));
  EXPECT_EQ(ticks, 1);
}
