/*
 * Runs the installer's main loop on the real clock and checks the order of tasks and timers, calls
 * from a second thread and a timer that cancels itself. run() holds the test until a callback or
 * the other thread calls stop().
 */
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "installer/VISInstallerMainLoop.h"

using namespace std::chrono_literals;

namespace {

TEST(InstallerMainLoopTest, RunsTasksFirstAndTimersInTheOrderTheyFallDue) {
  VISInstallerMainLoop loop;
  std::vector<std::string> order;
  loop.scheduleOnce(30ms, [&] {
    order.push_back("late");
    loop.stop();
  });
  loop.scheduleOnce(10ms, [&] { order.push_back("early"); });
  auto cancelled = loop.scheduleOnce(5ms, [&] { order.push_back("cancelled"); });
  loop.cancelTimer(cancelled);
  loop.post([&] { order.push_back("posted"); });
  loop.run();
  EXPECT_EQ(order, (std::vector<std::string>{"posted", "early", "late"}));
}

TEST(InstallerMainLoopTest, OtherThreadsReachTheLoopAndStopIt) {
  VISInstallerMainLoop loop;
  bool ranOnLoop = false;
  std::thread other([&] {
    loop.runSync([&] { ranOnLoop = loop.isMainThread(); });
    loop.stop();
  });
  loop.run();
  other.join();
  EXPECT_TRUE(ranOnLoop);
}

TEST(InstallerMainLoopTest, RepeatingTimerRepeatsUntilCancelled) {
  VISInstallerMainLoop loop;
  int ticks = 0;
  VISMainThread::TimerId timer = 0;
  // The callback cancels through the captured variable, which is assigned before run() lets the
  // first tick happen.
  timer = loop.scheduleRepeating(1ms, [&] {
    if (++ticks == 3) {
      loop.cancelTimer(timer);
      loop.post([&] { loop.stop(); });
    }
  });
  loop.run();
  EXPECT_EQ(ticks, 3);
}

}  // namespace
