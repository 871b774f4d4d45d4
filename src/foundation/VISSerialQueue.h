#pragma once

#include <chrono>
#include <condition_variable>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

// Runs tasks one after another, in the order they were posted, on a thread of its own, so that
// work that waits for a server leaves the thread that posted it free.
class VISSerialQueue {
 public:
  using Task = std::function<void()>;

  explicit VISSerialQueue(std::string label);
  // Drops the tasks not yet started and waits for the running one; run by a task of its own (which
  // held the last reference), it lets its thread end by itself.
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
  // What the thread works on; the thread shares it, so that it may outlive the queue.
  struct State {
    std::mutex mutex;
    std::condition_variable changed;
    std::deque<Task> tasks;
    bool running = false;
    bool closed = false;
  };
  static void work(State& state);

  std::string label_;
  std::shared_ptr<State> state_;
  std::thread thread_;
};
