#include "foundation/VISSerialQueue.h"

#include <utility>

VISSerialQueue::VISSerialQueue(std::string label)
    : label_(std::move(label)), thread_([this] { work(); }) {}

VISSerialQueue::~VISSerialQueue() {
  {
    std::lock_guard lock(mutex_);
    closed_ = true;
    tasks_.clear();
  }
  changed_.notify_all();
  thread_.join();
}

void VISSerialQueue::post(Task task) {
  if (!task) return;
  {
    std::lock_guard lock(mutex_);
    if (closed_) return;
    tasks_.push_back(std::move(task));
  }
  changed_.notify_all();
}

bool VISSerialQueue::close(std::chrono::milliseconds wait) {
  std::unique_lock lock(mutex_);
  closed_ = true;
  tasks_.clear();
  changed_.notify_all();
  return changed_.wait_for(lock, wait, [this] { return !running_; });
}

bool VISSerialQueue::isRunningTask() const {
  std::lock_guard lock(mutex_);
  return running_;
}

void VISSerialQueue::work() {
  std::unique_lock lock(mutex_);
  while (true) {
    changed_.wait(lock, [this] { return closed_ || !tasks_.empty(); });
    if (tasks_.empty()) return;  // closed
    Task task = std::move(tasks_.front());
    tasks_.pop_front();
    running_ = true;
    lock.unlock();
    task();
    // The task's captures go before the queue reports itself idle.
    task = nullptr;
    lock.lock();
    running_ = false;
    changed_.notify_all();
  }
}
