#pragma once

#include <chrono>
#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <string>
#include <thread>

// Runs tasks one after another, in the order they were posted, on a thread of its own, so that
// work that waits for a server leaves the thread that posted it free.
class VISSerialQueue {
 public:
  using Task = std::function<void()>;

  explicit VISSerialQueue(std::string label);
  // Drops the tasks not yet started and waits for the running one.
  ~VISSerialQueue();
  VISSerialQueue(const VISSerialQueue&) = delete;
  VISSerialQueue& operator=(const VISSerialQueue&) = delete;

  const std::string& label() const { return label_; }
  // Tasks posted after close() are dropped.
  void post(Task task);
  // Drops the tasks not yet started; true when the running one (if any) ended within the time.
  bool close(std::chrono::milliseconds wait);
  bool isRunningTask() const;

 private:
  void work();

  std::string label_;
  mutable std::mutex mutex_;
  std::condition_variable changed_;
  std::deque<Task> tasks_;
  bool running_ = false;
  bool closed_ = false;
  std::thread thread_;
};
