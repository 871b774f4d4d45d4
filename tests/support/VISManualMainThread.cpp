/*
 * Keeps posted tasks and virtual-time timers under one mutex and runs them on whichever thread
 * calls runPending(), advance() or runUntil(). Tasks leave a queue in the order they came; timers
 * carry a due time that is compared with a clock held in `now_`. A task is taken out under the
 * lock and called after its release, so it may itself post, schedule or cancel.
 */
#include "support/VISManualMainThread.h"

#include <algorithm>
#include <memory>

VISManualMainThread::VISManualMainThread() : mainThread_(std::this_thread::get_id()) {}

VISManualMainThread::~VISManualMainThread() {
  std::deque<Task> dropped;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    // Set in the same locked step that empties the queue, so a post() that gets the lock later
    // adds nothing.
    closing_ = true;
    dropped.swap(tasks_);
    timers_.clear();
  }
  // Destroying the tasks outside the lock releases the runSync waiters they capture.
  dropped.clear();
  tasksChanged_.notify_all();
}

void VISManualMainThread::post(Task task) {
  if (!task) return;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    if (closing_) return;
    tasks_.push_back(std::move(task));
  }
  tasksChanged_.notify_all();
}

namespace {

// What a runSync caller waits on. The waiter is released when the task has run or when the
// task was dropped unrun (the wrapper's destructor), so it can never hang on a closed thread.
struct SyncState {
  std::mutex mutex;
  std::condition_variable done;
  bool finished = false;

  // Calling this again for the same state is harmless, as the flag just stays set.
  void finish() {
    {
      std::lock_guard<std::mutex> lock(mutex);
      finished = true;
    }
    done.notify_all();
  }
};

struct SyncTask {
  std::shared_ptr<SyncState> state;
  std::shared_ptr<VISMainThread::Task> task;
  struct Release {
    std::shared_ptr<SyncState> state;
    ~Release() {
      if (state) state->finish();
    }
  };
  std::shared_ptr<Release> release;

  void operator()() const {
    (*task)();
    state->finish();
  }
};

}  // namespace

void VISManualMainThread::runSync(Task task) {
  if (!task) return;
  // Runs in place, ahead of tasks already queued.
  if (isMainThread()) {
    task();
    return;
  }
  auto state = std::make_shared<SyncState>();
  SyncTask sync{state, std::make_shared<Task>(std::move(task)),
                std::make_shared<SyncTask::Release>(SyncTask::Release{state})};
  {
    // Notified under the lock: once it is released this object may be destroyed, and the
    // waiter below touches only its own state.
    std::lock_guard<std::mutex> lock(mutex_);
    if (closing_) return;
    tasks_.push_back(std::move(sync));
    tasksChanged_.notify_all();
  }
  std::unique_lock<std::mutex> lock(state->mutex);
  state->done.wait(lock, [&] { return state->finished; });
}

VISMainThread::TimerId VISManualMainThread::addTimer(std::chrono::milliseconds delay,
                                                     std::chrono::milliseconds interval,
                                                     Task task) {
  std::lock_guard<std::mutex> lock(mutex_);
  TimerId id = nextTimerId_++;
  // An id is handed out even when nothing is stored; cancelling it later simply erases nothing.
  if (closing_ || !task) return id;
  if (delay.count() < 0) delay = std::chrono::milliseconds(0);
  // Due times are absolute: a delay of 50 ms set when the clock reads 200 falls due at 250.
  timers_[id] = Timer{now_ + delay, interval, nextSequence_++, std::move(task)};
  return id;
}

VISMainThread::TimerId VISManualMainThread::scheduleOnce(std::chrono::milliseconds delay,
                                                         Task task) {
  return addTimer(delay, std::chrono::milliseconds(0), std::move(task));
}

VISMainThread::TimerId VISManualMainThread::scheduleRepeating(std::chrono::milliseconds interval,
                                                              Task task) {
  // A repeating timer of no interval would fire for ever within one advance().
  if (interval.count() <= 0) interval = std::chrono::milliseconds(1);
  // The first firing comes one interval from now, not at once.
  return addTimer(interval, interval, std::move(task));
}

void VISManualMainThread::cancelTimer(TimerId timer) {
  std::lock_guard<std::mutex> lock(mutex_);
  timers_.erase(timer);
}

bool VISManualMainThread::isMainThread() const {
  return std::this_thread::get_id() == mainThread_;
}

bool VISManualMainThread::runOneTask() {
  Task task;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    if (tasks_.empty()) return false;
    task = std::move(tasks_.front());
    tasks_.pop_front();
  }
  task();
  return true;
}

// A task that posts itself again each time keeps this loop from ending.
std::size_t VISManualMainThread::runPending() {
  std::size_t count = 0;
  while (runOneTask()) ++count;
  return count;
}

bool VISManualMainThread::fireNextTimerUpTo(std::chrono::milliseconds limit) {
  Task task;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    auto next = timers_.end();
    // The map is ordered by id, not by due time, so the earliest timer is found by a full scan;
    // among equal due times the lower sequence wins.
    for (auto it = timers_.begin(); it != timers_.end(); ++it) {
      if (next == timers_.end() || it->second.due < next->second.due ||
          (it->second.due == next->second.due && it->second.sequence < next->second.sequence)) {
        next = it;
      }
    }
    if (next == timers_.end() || next->second.due > limit) return false;
    if (next->second.due > now_) now_ = next->second.due;
    Timer& timer = next->second;
    if (timer.interval.count() > 0) {
      // Copied, not moved, because the timer stays in the map; the task can then cancel its own
      // timer while it runs.
      task = timer.task;
      // Counted from the old due time, so the rhythm does not drift: a 100 ms timer started at 0
      // fires at 100, 200 and 300 during advance(350).
      timer.due += timer.interval;
      // A fresh number puts it behind timers already waiting for the same moment. A 50 ms
      // repeating timer (sequence 0) and a one-shot due at 100 (sequence 1): after firing at 50
      // the first gets 2, so at 100 the one-shot goes first.
      timer.sequence = nextSequence_++;
    } else {
      task = std::move(timer.task);
      timers_.erase(next);
    }
  }
  task();
  return true;
}

void VISManualMainThread::advance(std::chrono::milliseconds duration) {
  std::chrono::milliseconds limit;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    // A negative duration counts as zero, which still fires timers already due. The limit is set
    // before any task runs.
    limit = now_ + (duration.count() > 0 ? duration : std::chrono::milliseconds(0));
  }
  runPending();
  while (fireNextTimerUpTo(limit)) runPending();
  {
    std::lock_guard<std::mutex> lock(mutex_);
    // Covers the stretch after the last timer, such as 300 to 350 in advance(350).
    if (now_ < limit) now_ = limit;
  }
  runPending();
}

// Leaves the virtual clock alone and fires no timers. The predicate is called without the lock, so
// it may use pendingTaskCount() and the like.
bool VISManualMainThread::runUntil(const std::function<bool()>& predicate,
                                   std::chrono::milliseconds timeout) {
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  while (true) {
    runPending();
    if (predicate()) return true;
    std::unique_lock<std::mutex> lock(mutex_);
    if (std::chrono::steady_clock::now() >= deadline) break;
    // Wake for a posted task, and at least every few milliseconds to look at the predicate,
    // which may depend on state that worker threads change without posting.
    tasksChanged_.wait_until(
        lock, std::min(deadline, std::chrono::steady_clock::now() + std::chrono::milliseconds(5)),
        [&] { return !tasks_.empty(); });
  }
  // Gives tasks that arrived just before the deadline one last run before the final answer.
  runPending();
  return predicate();
}

std::chrono::milliseconds VISManualMainThread::now() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return now_;
}

std::size_t VISManualMainThread::pendingTaskCount() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return tasks_.size();
}

std::size_t VISManualMainThread::activeTimerCount() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return timers_.size();
}

// Gives a time on the virtual clock, not the delay that remains.
std::optional<std::chrono::milliseconds> VISManualMainThread::nextTimerDue() const {
  std::lock_guard<std::mutex> lock(mutex_);
  std::optional<std::chrono::milliseconds> due;
  for (const auto& [id, timer] : timers_) {
    if (!due || timer.due < *due) due = timer.due;
  }
  return due;
}
