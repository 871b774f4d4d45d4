#pragma once

#include <chrono>
#include <cstdint>
#include <functional>

// The main thread seam. The desktop shell implements it with the Qt main loop; tests use
// VISManualMainThread (test support), which they drive. Code outside the shell never includes Qt.
class VISMainThread {
 public:
  using Task = std::function<void()>;
  using TimerId = uint64_t;

  virtual ~VISMainThread() = default;
  // Runs the task later on the main thread.
  virtual void post(Task task) = 0;
  // Runs the task on the main thread and waits for it; inline when called on the main thread.
  virtual void runSync(Task task) = 0;
  virtual TimerId scheduleOnce(std::chrono::milliseconds delay, Task task) = 0;
  virtual TimerId scheduleRepeating(std::chrono::milliseconds interval, Task task) = 0;
  // Cancelling an unknown or fired timer does nothing.
  virtual void cancelTimer(TimerId timer) = 0;
  virtual bool isMainThread() const = 0;
};
