#pragma once

#include <chrono>

#include "foundation/VISCondition.h"

class VISLockingHelpers {
 public:
  // Returns once the condition has been signalled (at once if it already was); consumes it.
  static void wait(VISCondition& condition);
  // As wait; false when the time ran out first.
  static bool wait(VISCondition& condition, std::chrono::milliseconds timeout);
  static void signal(VISCondition& condition);
};
