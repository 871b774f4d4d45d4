#include "webservice/VISHTTPLocalServerPool.h"

namespace {
thread_local const VISHTTPLocalServerPool* tlsPool = nullptr;
}

VISHTTPLocalServerPool::VISHTTPLocalServerPool(size_t threads, size_t waitingCapacity)
    : threadCount_(threads < 2 ? 2 : threads), waitingCapacity_(waitingCapacity) {
  for (size_t i = 0; i < threadCount_; ++i) threads_.emplace_back([this] { work(); });
}

VISHTTPLocalServerPool::~VISHTTPLocalServerPool() {
  shutdown();
}

void VISHTTPLocalServerPool::run(Task task) {
  {
    std::lock_guard<std::mutex> guard(mutex_);
    quick_.push_back(std::move(task));
  }
  ready_.notify_one();
}

bool VISHTTPLocalServerPool::runWaiting(Task task) {
  {
    std::lock_guard<std::mutex> guard(mutex_);
    if (waitingCount() >= waitingCapacity_) return false;
    waiting_.push_back(std::move(task));
  }
  ready_.notify_one();
  return true;
}

bool VISHTTPLocalServerPool::enterWaiting() {
  std::lock_guard<std::mutex> guard(mutex_);
  if (waitingCount() >= waitingCapacity_) return false;
  ++waitingElsewhere_;
  return true;
}

void VISHTTPLocalServerPool::leaveWaiting() {
  std::lock_guard<std::mutex> guard(mutex_);
  --waitingElsewhere_;
}

size_t VISHTTPLocalServerPool::waitingCount() const {
  return waiting_.size() + waitingRunning_ + waitingElsewhere_;
}

bool VISHTTPLocalServerPool::onOwnThread() const {
  return tlsPool == this;
}

void VISHTTPLocalServerPool::shutdown() {
  {
    std::lock_guard<std::mutex> guard(mutex_);
    if (ending_ && threads_.empty()) return;
    ending_ = true;
  }
  ready_.notify_all();
  std::vector<std::thread> threads;
  {
    std::lock_guard<std::mutex> guard(mutex_);
    threads.swap(threads_);
  }
  for (std::thread& thread : threads) {
    if (thread.get_id() == std::this_thread::get_id()) {
      thread.detach();
    } else {
      thread.join();
    }
  }
}

// A quick task first; a waiting one only while another thread stays free for quick ones.
bool VISHTTPLocalServerPool::takeTask(Task* task, bool* waiting) {
  if (!quick_.empty()) {
    *task = std::move(quick_.front());
    quick_.pop_front();
    *waiting = false;
    return true;
  }
  if (!waiting_.empty() && waitingRunning_ + 1 < threadCount_) {
    *task = std::move(waiting_.front());
    waiting_.pop_front();
    ++waitingRunning_;
    *waiting = true;
    return true;
  }
  return false;
}

void VISHTTPLocalServerPool::work() {
  tlsPool = this;
  std::unique_lock<std::mutex> lock(mutex_);
  for (;;) {
    Task task;
    bool waiting = false;
    ready_.wait(lock, [&] {
      return takeTask(&task, &waiting) || (ending_ && quick_.empty() && waiting_.empty());
    });
    if (!task) return;
    lock.unlock();
    task();
    task = nullptr;
    lock.lock();
    if (waiting) {
      --waitingRunning_;
      // A waiting task that ended may let a queued one run on another thread.
      if (!waiting_.empty()) ready_.notify_one();
    }
  }
}
