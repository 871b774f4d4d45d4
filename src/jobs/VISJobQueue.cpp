/*
 * Runs submitted tasks on threads that share one deque under one mutex; submit wakes an idle
 * worker or adds a thread, and work loops until the queue is stopping and the deque is empty.
 */
#include "jobs/VISJobQueue.h"

VISJobQueue::VISJobQueue(std::string label) : label_(std::move(label)) {}

VISJobQueue::~VISJobQueue() {
  {
    std::lock_guard lock(mutex_);
    stopping_ = true;
  }
  available_.notify_all();
  for (std::thread& worker : workers_) worker.join();
}

void VISJobQueue::submit(Task task) {
  std::lock_guard lock(mutex_);
  tasks_.push_back(std::move(task));
  // Only idle workers not yet claimed by an earlier task can take this one.
  if (idle_ >= tasks_.size()) {
    available_.notify_one();
    return;
  }
  // With one idle worker and two quick submits, the second sees idle_ 1 against two tasks and
  // starts a thread.
  workers_.emplace_back([this] { work(); });
}

std::size_t VISJobQueue::workerCount() const {
  std::lock_guard lock(mutex_);
  return workers_.size();
}

void VISJobQueue::work() {
  std::unique_lock lock(mutex_);
  for (;;) {
    ++idle_;
    available_.wait(lock, [this] { return stopping_ || !tasks_.empty(); });
    --idle_;
    if (tasks_.empty()) return;  // stopping, nothing left
    Task task = std::move(tasks_.front());
    tasks_.pop_front();
    // Unlocked while the task runs, so other workers can take tasks and the task itself may call
    // submit.
    lock.unlock();
    task();
    lock.lock();
  }
}
