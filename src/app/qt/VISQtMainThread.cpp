/*
 * Runs tasks and timers on the thread this object lives in, using Qt's queued calls. Scheduling
 * hands out an id at once, while the QTimer itself is made on the main thread, possibly later. An
 * id is therefore first in pending_, then in timers_, and stopTimer looks in both, so a timer can
 * be cancelled in either state.
 */
#include "app/qt/VISQtMainThread.h"

#include <QCoreApplication>
#include <QThread>
#include <QTimer>
#include <utility>

VISQtMainThread::VISQtMainThread(QObject* parent) : QObject(parent) {}

VISQtMainThread::~VISQtMainThread() {
  for (auto& [id, timer] : timers_) delete timer;
}

void VISQtMainThread::post(Task task) {
  if (!task) return;
  // Bound to this object, so Qt discards tasks still queued when it is destroyed.
  QMetaObject::invokeMethod(this, std::move(task), Qt::QueuedConnection);
}

void VISQtMainThread::runSync(Task task) {
  if (!task) return;
  // A blocking queued call from the main thread would wait for itself forever, so the task runs
  // directly there.
  if (isMainThread()) {
    task();
    return;
  }
  QMetaObject::invokeMethod(this, std::move(task), Qt::BlockingQueuedConnection);
}

VISMainThread::TimerId VISQtMainThread::scheduleOnce(std::chrono::milliseconds delay, Task task) {
  return schedule(delay, false, std::move(task));
}

VISMainThread::TimerId VISQtMainThread::scheduleRepeating(std::chrono::milliseconds interval,
                                                          Task task) {
  return schedule(interval, true, std::move(task));
}

void VISQtMainThread::cancelTimer(TimerId timer) {
  // Queued behind the timer's own creation when both come from another thread.
  onMainThread([this, timer] { stopTimer(timer); });
}

bool VISQtMainThread::isMainThread() const {
  return QThread::currentThread() == thread();
}

VISMainThread::TimerId VISQtMainThread::schedule(std::chrono::milliseconds interval, bool repeating,
                                                 Task task) {
  TimerId id = nextTimerId_.fetch_add(1);
  // Without a task the id is still unique but never registered, and cancelling it does nothing.
  if (!task) return id;
  {
    std::lock_guard<std::mutex> lock(pendingMutex_);
    // Registered before the start is queued; otherwise startTimer could find no id and take the
    // timer for a cancelled one.
    pending_.insert(id);
  }
  onMainThread([this, id, interval, repeating, task = std::move(task)]() mutable {
    startTimer(id, interval, repeating, std::move(task));
  });
  return id;
}

void VISQtMainThread::startTimer(TimerId id, std::chrono::milliseconds interval, bool repeating,
                                 Task task) {
  {
    std::lock_guard<std::mutex> lock(pendingMutex_);
    if (pending_.erase(id) == 0) return;  // cancelled before it started
  }
  auto* timer = new QTimer(this);
  timer->setSingleShot(!repeating);
  // Callers ask for "after N seconds" (notification removal, time-outs): never early.
  timer->setTimerType(Qt::PreciseTimer);
  timer->setInterval(interval);
  timers_[id] = timer;
  connect(timer, &QTimer::timeout, this, [this, id, repeating, task = std::move(task)] {
    // A single-shot timer is forgotten before its task runs, so the task may schedule or cancel
    // timers without meeting its own finished entry.
    if (!repeating) stopTimer(id);
    task();
  });
  timer->start();
}

void VISQtMainThread::stopTimer(TimerId id) {
  {
    std::lock_guard<std::mutex> lock(pendingMutex_);
    pending_.erase(id);
  }
  auto found = timers_.find(id);
  if (found == timers_.end()) return;
  QTimer* timer = found->second;
  timers_.erase(found);
  timer->stop();
  // The timer may be the sender of the slot that is running right now.
  timer->deleteLater();
}

void VISQtMainThread::onMainThread(Task task) {
  if (isMainThread()) {
    task();
  } else {
    post(std::move(task));
  }
}
