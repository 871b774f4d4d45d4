/*
 * Runs queued tasks on a fixed set of threads and refuses new work at a capacity. Callers queue
 * through runWaiting, or claim a place with enterWaiting for work done on another thread; both
 * draw on one count kept under mutex_. After shutdown begins, the workers empty the queue before
 * they end.
 */
#include "webservice/VISHTTPLocalServerPool.h"

namespace {
thread_local const VISHTTPLocalServerPool* tlsPool = nullptr;
}

VISHTTPLocalServerPool::VISHTTPLocalServerPool(size_t threads, size_t waitingCapacity)
    : threadCount_(threads < 1 ? 1 : threads), waitingCapacity_(waitingCapacity) {
  for (size_t i = 0; i < threadCount_; ++i) threads_.emplace_back([this] { work(); });
}

VISHTTPLocalServerPool::~VISHTTPLocalServerPool() {
  shutdown();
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
  // Must pair with an enterWaiting that returned true: the count is unsigned and would wrap below
  // zero.
  --waitingElsewhere_;
}

size_t VISHTTPLocalServerPool::waitingCount() const {
  // With a capacity of 64, 59 queued, 3 running and 2 elsewhere refuse the next.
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

void VISHTTPLocalServerPool::work() {
  tlsPool = this;
  std::unique_lock<std::mutex> lock(mutex_);
  for (;;) {
    ready_.wait(lock, [&] { return !waiting_.empty() || ending_; });
    // An empty queue here means ending_ is set, so queued tasks still run first.
    if (waiting_.empty()) return;
    Task task = std::move(waiting_.front());
    waiting_.pop_front();
    ++waitingRunning_;
    lock.unlock();
    task();
    // Destroys the task's captures while unlocked, so their destructors may call back into the
    // pool.
    task = nullptr;
    lock.lock();
    --waitingRunning_;
  }
}
