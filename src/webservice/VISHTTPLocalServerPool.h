#pragma once

#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

// The few threads that run one local server's handlers, apart from its I/O. A request that may
// wait on the Orvia server (POST) runs in the waiting lane, which never takes the last thread,
// so pages are served while the server hangs; the lane holds a bounded number of requests.
class VISHTTPLocalServerPool {
 public:
  using Task = std::function<void()>;

  VISHTTPLocalServerPool(size_t threads, size_t waitingCapacity);
  ~VISHTTPLocalServerPool();
  VISHTTPLocalServerPool(const VISHTTPLocalServerPool&) = delete;
  VISHTTPLocalServerPool& operator=(const VISHTTPLocalServerPool&) = delete;

  void run(Task task);
  // False when the waiting lane already holds its capacity (running and queued together).
  [[nodiscard]] bool runWaiting(Task task);
  // A waiting request that runs on another thread counts against the same capacity.
  [[nodiscard]] bool enterWaiting();
  void leaveWaiting();
  // Runs what is queued, then ends the threads. Not from one of the pool's own threads.
  void shutdown();
  bool onOwnThread() const;

 private:
  void work();
  bool takeTask(Task* task, bool* waiting);
  size_t waitingCount() const;  // under mutex_

  const size_t threadCount_;
  const size_t waitingCapacity_;
  mutable std::mutex mutex_;
  std::condition_variable ready_;
  std::deque<Task> quick_;
  std::deque<Task> waiting_;
  size_t waitingRunning_ = 0;
  size_t waitingElsewhere_ = 0;
  bool ending_ = false;
  std::vector<std::thread> threads_;
};
