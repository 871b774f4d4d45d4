#include "foundation/VISLockingHelpers.h"

void VISLockingHelpers::wait(VISCondition& condition) {
  std::unique_lock<std::mutex> lock(condition.mutex);
  condition.condition.wait(lock, [&] { return condition.signalled; });
  condition.signalled = false;
}

bool VISLockingHelpers::wait(VISCondition& condition, std::chrono::milliseconds timeout) {
  std::unique_lock<std::mutex> lock(condition.mutex);
  if (!condition.condition.wait_for(lock, timeout, [&] { return condition.signalled; })) {
    return false;
  }
  condition.signalled = false;
  return true;
}

void VISLockingHelpers::signal(VISCondition& condition) {
  {
    std::lock_guard<std::mutex> lock(condition.mutex);
    condition.signalled = true;
  }
  condition.condition.notify_one();
}
