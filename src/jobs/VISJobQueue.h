#pragma once

#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

// A concurrent queue whose pool grows: a task never waits for a busy worker, because a new
// worker is started when none is idle. Document jobs keep their worker asleep for as long as the
// document is open, so a fixed pool could starve later jobs. The destructor lets the workers
// finish the tasks already submitted and joins them.
class VISJobQueue {
 public:
  using Task = std::function<void()>;

  explicit VISJobQueue(std::string label);
  ~VISJobQueue();
  VISJobQueue(const VISJobQueue&) = delete;
  VISJobQueue& operator=(const VISJobQueue&) = delete;

  const std::string& label() const { return label_; }
  void submit(Task task);
  std::size_t workerCount() const;

 private:
  void work();

  std::string label_;
  mutable std::mutex mutex_;
  std::condition_variable available_;
  std::deque<Task> tasks_;
  std::vector<std::thread> workers_;
  std::size_t idle_ = 0;
  bool stopping_ = false;
};
