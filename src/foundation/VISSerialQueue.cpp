#include "foundation/VISSerialQueue.h"

#include <utility>

VISSerialQueue::VISSerialQueue(std::string label)
    : label_(std::move(label)),
      state_(std::make_shared<State>()),
      thread_([state = state_] { work(*state); }) {}

VISSerialQueue::~VISSerialQueue() {
  {
    std::lock_guard lock(state_->mutex);
    state_->closed = true;
    state_->tasks.clear();
  }
  state_->changed.notify_all();
  // A thread cannot wait for itself: the queue's own task let go of it, and the thread ends
  // when that task returns.
  if (thread_.get_id() == std::this_thread::get_id()) {
    thread_.detach();
  } else {
    thread_.join();
  }
}

void VISSerialQueue::post(Task task) {
  if (!task) return;
  {
    std::lock_guard lock(state_->mutex);
    if (state_->closed) return;
    state_->tasks.push_back(std::move(task));
  }
  state_->changed.notify_all();
}

bool VISSerialQueue::close(std::chrono::milliseconds wait) {
  std::unique_lock lock(state_->mutex);
  state_->closed = true;
  state_->tasks.clear();
  state_->changed.notify_all();
  return state_->changed.wait_for(lock, wait, [this] { return !state_->running; });
}

bool VISSerialQueue::isRunningTask() const {
  std::lock_guard lock(state_->mutex);
  return state_->running;
}

void VISSerialQueue::work(State& state) {
  std::unique_lock lock(state.mutex);
  while (true) {
    state.changed.wait(lock, [&state] { return state.closed || !state.tasks.empty(); });
    if (state.tasks.empty()) return;  // closed
    Task task = std::move(state.tasks.front());
    state.tasks.pop_front();
    state.running = true;
    lock.unlock();
    task();
    // The task's captures go before the queue reports itself idle.
    task = nullptr;
    lock.lock();
    state.running = false;
    state.changed.notify_all();
  }
}
