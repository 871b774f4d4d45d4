#pragma once

#include <QObject>
#include <atomic>
#include <map>
#include <mutex>
#include <set>

#include "foundation/VISMainThread.h"

class QTimer;

// The main thread on the Qt main loop. Tasks from other threads are queued to the loop; timers
// are QTimers that live on the main thread, so every timer operation is carried out there.
class VISQtMainThread : public QObject, public VISMainThread {
  Q_OBJECT

 public:
  // Must be made on the thread that runs the Qt main loop, after the application object.
  explicit VISQtMainThread(QObject* parent = nullptr);
  ~VISQtMainThread() override;

  void post(Task task) override;
  void runSync(Task task) override;
  TimerId scheduleOnce(std::chrono::milliseconds delay, Task task) override;
  TimerId scheduleRepeating(std::chrono::milliseconds interval, Task task) override;
  void cancelTimer(TimerId timer) override;
  bool isMainThread() const override;

 private:
  TimerId schedule(std::chrono::milliseconds interval, bool repeating, Task task);
  void startTimer(TimerId id, std::chrono::milliseconds interval, bool repeating, Task task);
  void stopTimer(TimerId id);
  // Runs the task on the main thread: at once when already there, else queued.
  void onMainThread(Task task);

  std::atomic<TimerId> nextTimerId_{1};
  std::map<TimerId, QTimer*> timers_;  // main thread only
  // Scheduled from another thread, not started yet: a cancellation on the main thread in
  // between removes the id here, and the start then does nothing.
  std::mutex pendingMutex_;
  std::set<TimerId> pending_;
};
