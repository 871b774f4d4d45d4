#pragma once

#include <chrono>
#include <functional>
#include <thread>

namespace vistest {

// Looks at the condition every few milliseconds until it holds; false when `timeout` ran out
// first. Tests wait on what they expect instead of sleeping for a fixed time.
inline bool waitFor(const std::function<bool()>& condition,
                    std::chrono::milliseconds timeout = std::chrono::seconds(20)) {
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  while (!condition()) {
    if (std::chrono::steady_clock::now() > deadline) return condition();
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  return true;
}

}  // namespace vistest
