#pragma once

#include <chrono>
#include <condition_variable>
#include <deque>
#include <map>
#include <mutex>
#include <thread>
#include <utility>

#include "foundation/VISMainThread.h"

// The Installer's own main loop: posted tasks and timers run one after the other on the thread
// that calls run(), in real time, until stop(). No window system is involved.
class VISInstallerMainLoop : public VISMainThread {
 public:
  VISInstallerMainLoop();

  void post(Task task) override;
  void runSync(Task task) override;
  TimerId scheduleOnce(std::chrono::milliseconds delay, Task task) override;
  TimerId scheduleRepeating(std::chrono::milliseconds interval, Task task) override;
  void cancelTimer(TimerId timer) override;
  bool isMainThread() const override;

  // Runs until stop() is called (from a task or another thread).
  void run();
  void stop();

 private:
  using Clock = std::chrono::steady_clock;
  struct Timer {
    Clock::time_point due;
    std::chrono::milliseconds interval{0};  // 0 for a one-shot timer
    Task task;
  };

  TimerId addTimer(std::chrono::milliseconds delay, std::chrono::milliseconds interval, Task task);
  // The next task or due timer's task, waiting for one; none once stopped.
  bool next(Task* task);

  const std::thread::id mainThread_;
  std::mutex mutex_;
  std::condition_variable changed_;
  std::deque<Task> tasks_;
  std::map<TimerId, Timer> timers_;
  TimerId nextTimerId_ = 1;
  bool stopped_ = false;
};
