#pragma once

#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

// The few threads that run one local server's requests that may wait on the Orvia server
// (POST) when no event-loop thread may wait for them; pages never come here. The requests that
// wait, here and on the loop threads together, are bounded.
class VISHTTPLocalServerPool {
 public:
  using Task = std::function<void()>;

  VISHTTPLocalServerPool(size_t threads, size_t waitingCapacity);
  ~VISHTTPLocalServerPool();
  VISHTTPLocalServerPool(const VISHTTPLocalServerPool&) = delete;
  VISHTTPLocalServerPool& operator=(const VISHTTPLocalServerPool&) = delete;

  // False when the waiting requests already reach the capacity (running and queued together).
  [[nodiscard]] bool runWaiting(Task task);
  // A waiting request that runs on another thread counts against the same capacity.
  [[nodiscard]] bool enterWaiting();
  void leaveWaiting();
  // Runs what is queued, then ends the threads. Not from one of the pool's own threads.
  void shutdown();
  bool onOwnThread() const;

 private:
  void work();
  size_t waitingCount() const;  // under mutex_

  const size_t threadCount_;
  const size_t waitingCapacity_;
  mutable std::mutex mutex_;
  std::condition_variable ready_;
  std::deque<Task> waiting_;
  size_t waitingRunning_ = 0;
  size_t waitingElsewhere_ = 0;
  bool ending_ = false;
  std::vector<std::thread> threads_;
};
