#pragma once

#include <condition_variable>
#include <mutex>

// A condition with a completion flag: a signal that arrives before the waiter has begun to
// wait is not lost (VISLockingHelpers).
class VISCondition {
 public:
  std::mutex mutex;
  std::condition_variable condition;
  bool signalled = false;
};
