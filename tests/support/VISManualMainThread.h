#pragma once

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <thread>

#include "foundation/VISMainThread.h"

// A main thread that a test drives by hand. Posted tasks wait until the test pumps them
// (runPending, runUntil, advance); timers run on a virtual clock that only advance() moves,
// so a test of a 180-second timeout takes no real time. post and runSync may be called from
// any thread; the thread that created the object is the main thread.
class VISManualMainThread : public VISMainThread {
 public:
  VISManualMainThread();
  // Waiters blocked in runSync are released (their tasks are dropped) so no thread hangs.
  ~VISManualMainThread() override;

  void post(Task task) override;
  // On the main thread the task runs at once; elsewhere the caller blocks until the driving
  // thread has run it.
  void runSync(Task task) override;
  TimerId scheduleOnce(std::chrono::milliseconds delay, Task task) override;
  TimerId scheduleRepeating(std::chrono::milliseconds interval, Task task) override;
  void cancelTimer(TimerId timer) override;
  bool isMainThread() const override;

  // Runs posted tasks, including those they post, until none is left. Returns how many ran.
  std::size_t runPending();
  // Moves the virtual clock forward by `duration`, firing every timer that falls due in time
  // order (timers scheduled by timers included) with the clock set to each timer's due time.
  // Posted tasks are run before the first timer, between timers and at the end.
  void advance(std::chrono::milliseconds duration);
  // Pumps posted tasks in real time until the predicate holds or `timeout` has passed; for
  // tests whose worker threads post to the main thread. Returns the predicate's last result.
  bool runUntil(const std::function<bool()>& predicate, std::chrono::milliseconds timeout);

  // The virtual time since construction.
  std::chrono::milliseconds now() const;
  std::size_t pendingTaskCount() const;
  std::size_t activeTimerCount() const;
  // The due time of the next timer, none when no timer is scheduled.
  std::optional<std::chrono::milliseconds> nextTimerDue() const;

 private:
  struct Timer {
    std::chrono::milliseconds due{0};
    std::chrono::milliseconds interval{0};  // 0 for a one-shot timer
    uint64_t sequence = 0;                  // orders timers that fall due together
    Task task;
  };

  TimerId addTimer(std::chrono::milliseconds delay, std::chrono::milliseconds interval, Task task);
  bool runOneTask();
  bool fireNextTimerUpTo(std::chrono::milliseconds limit);

  const std::thread::id mainThread_;
  mutable std::mutex mutex_;
  std::condition_variable tasksChanged_;
  std::deque<Task> tasks_;
  std::map<TimerId, Timer> timers_;
  TimerId nextTimerId_ = 1;
  uint64_t nextSequence_ = 0;
  std::chrono::milliseconds now_{0};
  bool closing_ = false;
};
