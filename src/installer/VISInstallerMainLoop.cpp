#include "installer/VISInstallerMainLoop.h"

#include <future>
#include <memory>

VISInstallerMainLoop::VISInstallerMainLoop() : mainThread_(std::this_thread::get_id()) {}

void VISInstallerMainLoop::post(Task task) {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    tasks_.push_back(std::move(task));
  }
  changed_.notify_all();
}

void VISInstallerMainLoop::runSync(Task task) {
  if (isMainThread()) {
    task();
    return;
  }
  auto done = std::make_shared<std::promise<void>>();
  std::future<void> finished = done->get_future();
  post([task = std::move(task), done] {
    task();
    done->set_value();
  });
  finished.wait();
}

VISMainThread::TimerId VISInstallerMainLoop::addTimer(std::chrono::milliseconds delay,
                                                      std::chrono::milliseconds interval,
                                                      Task task) {
  TimerId id;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    id = nextTimerId_++;
    timers_[id] = Timer{Clock::now() + delay, interval, std::move(task)};
  }
  changed_.notify_all();
  return id;
}

VISMainThread::TimerId VISInstallerMainLoop::scheduleOnce(std::chrono::milliseconds delay,
                                                          Task task) {
  return addTimer(delay, std::chrono::milliseconds(0), std::move(task));
}

VISMainThread::TimerId VISInstallerMainLoop::scheduleRepeating(std::chrono::milliseconds interval,
                                                               Task task) {
  return addTimer(interval, interval, std::move(task));
}

void VISInstallerMainLoop::cancelTimer(TimerId timer) {
  std::lock_guard<std::mutex> lock(mutex_);
  timers_.erase(timer);
}

bool VISInstallerMainLoop::isMainThread() const {
  return std::this_thread::get_id() == mainThread_;
}

bool VISInstallerMainLoop::next(Task* task) {
  std::unique_lock<std::mutex> lock(mutex_);
  while (!stopped_) {
    if (!tasks_.empty()) {
      *task = std::move(tasks_.front());
      tasks_.pop_front();
      return true;
    }
    auto earliest = timers_.end();
    for (auto it = timers_.begin(); it != timers_.end(); ++it) {
      if (earliest == timers_.end() || it->second.due < earliest->second.due) earliest = it;
    }
    if (earliest == timers_.end()) {
      changed_.wait(lock);
      continue;
    }
    if (earliest->second.due <= Clock::now()) {
      Timer& timer = earliest->second;
      if (timer.interval.count() > 0) {
        *task = timer.task;
        timer.due += timer.interval;
      } else {
        *task = std::move(timer.task);
        timers_.erase(earliest);
      }
      return true;
    }
    changed_.wait_until(lock, earliest->second.due);
  }
  return false;
}

void VISInstallerMainLoop::run() {
  Task task;
  while (next(&task)) task();
}

void VISInstallerMainLoop::stop() {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    stopped_ = true;
  }
  changed_.notify_all();
}
