/*
 * Checks that a condition remembers a signal until a wait takes it, whichever side comes first.
 * The timed wait also tells whether a signal arrived in time.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "foundation/VISLockingHelpers.h"

namespace {

using std::chrono::milliseconds;

TEST(LockingHelpers, SignalBeforeWaitIsNotLost) {
  VISCondition condition;
  VISLockingHelpers::signal(condition);
  // Returns at once; a lost signal would block here for ever.
  VISLockingHelpers::wait(condition);
  EXPECT_FALSE(condition.signalled) << "the wait consumes the signal";
}

TEST(LockingHelpers, TimedWaitConsumesTheSignalOnce) {
  VISCondition condition;
  VISLockingHelpers::signal(condition);
  // A timeout of zero still picks up a signal that is already there; the next wait finds none and
  // runs out.
  EXPECT_TRUE(VISLockingHelpers::wait(condition, milliseconds(0)));
  EXPECT_FALSE(VISLockingHelpers::wait(condition, milliseconds(10)));
}

TEST(LockingHelpers, SignalFromAnotherThreadWakesTheWaiter) {
  VISCondition condition;
  std::atomic<bool> signalled{false};
  std::thread signaller([&] {
    // Stored before the signal, so a waiter released by that signal must see true.
    signalled = true;
    VISLockingHelpers::signal(condition);
  });
  VISLockingHelpers::wait(condition);
  EXPECT_TRUE(signalled);
  signaller.join();
}

TEST(LockingHelpers, EverySignalOfAnExchangeIsSeenWhateverTheOrder) {
  // Many short exchanges: the worker often signals before the caller waits, sometimes after.
  for (int round = 0; round < 500; ++round) {
    VISCondition condition;
    std::thread worker([&] { VISLockingHelpers::signal(condition); });
    ASSERT_TRUE(VISLockingHelpers::wait(condition, std::chrono::seconds(10))) << round;
    // The worker borrows this round's condition, so it has to end before the condition goes out of
    // scope.
    worker.join();
  }
}

}  // namespace
