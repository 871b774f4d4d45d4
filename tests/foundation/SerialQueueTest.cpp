#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>
#include <vector>

#include "foundation/VISSerialQueue.h"

namespace {

using namespace std::chrono_literals;

// Holds the queue's thread inside a task until released.
struct Gate {
  std::mutex mutex;
  std::condition_variable changed;
  bool entered = false;
  bool open = false;

  void holdHere() {
    std::unique_lock lock(mutex);
    entered = true;
    changed.notify_all();
    changed.wait_for(lock, 20s, [this] { return open; });
  }
  bool waitUntilEntered() {
    std::unique_lock lock(mutex);
    return changed.wait_for(lock, 10s, [this] { return entered; });
  }
  void release() {
    std::lock_guard lock(mutex);
    open = true;
    changed.notify_all();
  }
};

TEST(SerialQueueTest, TasksRunOneAfterAnotherInTheirOrderOffThePostingThread) {
  std::mutex mutex;
  std::condition_variable ran;
  std::vector<int> order;
  std::vector<std::thread::id> threads;
  Gate gate;
  {
    VISSerialQueue queue("Test");
    queue.post([&] { gate.holdHere(); });
    ASSERT_TRUE(gate.waitUntilEntered());
    for (int i = 0; i < 5; ++i) {
      queue.post([&, i] {
        std::lock_guard lock(mutex);
        order.push_back(i);
        threads.push_back(std::this_thread::get_id());
        ran.notify_all();
      });
    }
    // The posting thread goes on while the first task holds the queue.
    {
      std::lock_guard lock(mutex);
      EXPECT_TRUE(order.empty());
    }
    gate.release();
    std::unique_lock lock(mutex);
    EXPECT_TRUE(ran.wait_for(lock, 10s, [&] { return order.size() == 5; }));
  }
  EXPECT_EQ(order, (std::vector<int>{0, 1, 2, 3, 4}));
  for (auto id : threads) EXPECT_NE(id, std::this_thread::get_id());
}

TEST(SerialQueueTest, CloseDropsWaitingTasksAndWaitsForTheRunningOne) {
  VISSerialQueue queue("Test");
  Gate gate;
  bool laterRan = false;
  queue.post([&] { gate.holdHere(); });
  ASSERT_TRUE(gate.waitUntilEntered());
  queue.post([&] { laterRan = true; });
  EXPECT_TRUE(queue.isRunningTask());
  EXPECT_FALSE(queue.close(50ms));  // still held
  gate.release();
  EXPECT_TRUE(queue.close(10s));
  queue.post([&] { laterRan = true; });
  EXPECT_FALSE(queue.isRunningTask());
  EXPECT_FALSE(laterRan);
}

// A task may hold the last reference to its own queue (a web service whose session check is
// under way when the agent ends): the queue then ends on its own thread, which it cannot wait
// for.
TEST(SerialQueueTest, ATaskMayReleaseTheLastReferenceToItsQueue) {
  auto queue = std::make_shared<VISSerialQueue>("Test");
  std::weak_ptr<VISSerialQueue> watched = queue;
  Gate gate;
  std::mutex mutex;
  std::condition_variable changed;
  bool released = false;
  queue->post([&, holder = queue]() mutable {
    gate.holdHere();
    holder.reset();
    std::lock_guard lock(mutex);
    released = true;
    changed.notify_all();
  });
  ASSERT_TRUE(gate.waitUntilEntered());
  queue.reset();
  EXPECT_FALSE(watched.expired());
  gate.release();
  std::unique_lock lock(mutex);
  ASSERT_TRUE(changed.wait_for(lock, 10s, [&] { return released; }));
  EXPECT_TRUE(watched.expired());
}

}  // namespace
