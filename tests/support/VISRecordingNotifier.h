/*
 * Records what the code under test would have shown to the user, for the test to read back later.
 * Writers and readers may be on different threads, so one mutex guards both the list and the
 * handler, and the getters hand out copies.
 */
#pragma once

#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "foundation/VISNotificationManagers.h"

namespace vistest {

// Keeps every notification with a text that is shown, from any thread, and the permission
// approval handler it is given.
class VISRecordingNotifier : public VISNotificationManagers {
 public:
  struct Shown {
    std::string text;
    std::string title;
    long type;
  };

  void show(const std::optional<std::string>& text, const std::string& title, long type) override {
    // Only an absent text is dropped; an empty one is recorded.
    if (!text) return;
    std::lock_guard lock(mutex_);
    shown_.push_back({*text, title, type});
  }
  void setPermissionApprovalHandler(std::function<void()> value) override {
    std::lock_guard lock(mutex_);
    handler_ = std::move(value);
  }

  std::vector<Shown> shown() const {
    std::lock_guard lock(mutex_);
    return shown_;
  }
  // Takes no lock itself because shown() does; std::mutex is not recursive, so locking here as
  // well would deadlock.
  bool showed(const std::string& text, long type) const {
    for (const Shown& s : shown()) {
      if (s.text == text && s.type == type) return true;
    }
    return false;
  }
  void clear() {
    std::lock_guard lock(mutex_);
    shown_.clear();
  }
  // Returns a copy, so the test runs the handler with the mutex free and the handler may itself
  // call show().
  std::function<void()> handler() const {
    std::lock_guard lock(mutex_);
    return handler_;
  }

 private:
  mutable std::mutex mutex_;
  std::vector<Shown> shown_;
  std::function<void()> handler_;
};

}  // namespace vistest
