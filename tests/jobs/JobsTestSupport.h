#pragma once

#include <chrono>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "foundation/VISLogging.h"
#include "foundation/VISMainThread.h"
#include "json/VISSerializable.h"
#include "support/VISNullSystem.h"

// A logger that keeps every line (message, indentation, identifier) for the test to read.
class CapturingLog : public VISLogging, public std::enable_shared_from_this<CapturingLog> {
 public:
  struct Line {
    std::string message;
    long indentation;
    std::string identifier;
  };

  void writeLogEntry(const std::string& message, long indentation) override {
    add(message, indentation, identifier_);
  }
  void writeLogEntries(const VISLogEntries& entries, long indentation) override {
    for (const auto& [key, value] : entries) add(key + ": " + value, indentation, identifier_);
  }
  void writeLogEntry(const std::string& message, long indentation,
                     const std::optional<std::string>& identifier) override {
    add(message, indentation, identifier.value_or(identifier_));
  }
  std::shared_ptr<VISLogging> createLog(const std::optional<std::string>& identifier,
                                        const std::filesystem::path&,
                                        std::shared_ptr<VISApplicationWrappers>) override {
    auto child = std::make_shared<CapturingLog>();
    child->identifier_ = identifier.value_or("");
    child->sink_ = sinkOrSelf();
    return child;
  }
  std::shared_ptr<VISLogging> parentLog() const override { return sink_; }
  void setParentLog(std::shared_ptr<VISLogging>) override {}

  std::vector<Line> lines() const {
    auto sink = sinkOrSelfConst();
    std::lock_guard lock(sink->mutex_);
    return sink->lines_;
  }
  std::vector<std::string> messages() const {
    std::vector<std::string> result;
    for (const auto& line : lines()) result.push_back(line.message);
    return result;
  }
  bool contains(const std::string& text) const {
    for (const auto& line : lines()) {
      if (line.message.find(text) != std::string::npos) return true;
    }
    return false;
  }

 private:
  std::shared_ptr<CapturingLog> sinkOrSelf() { return sink_ ? sink_ : shared_from_this(); }
  const CapturingLog* sinkOrSelfConst() const { return sink_ ? sink_.get() : this; }
  void add(const std::string& message, long indentation, const std::string& identifier) {
    CapturingLog* sink = sink_ ? sink_.get() : this;
    std::lock_guard lock(sink->mutex_);
    sink->lines_.push_back({message, indentation, identifier});
  }

  std::string identifier_;
  std::shared_ptr<CapturingLog> sink_;
  mutable std::mutex mutex_;
  std::vector<Line> lines_;
};

// A main thread the test drives, with a virtual clock for timers and "now".
class ManualMainThread : public VISMainThread {
 public:
  void post(Task task) override {
    std::lock_guard lock(mutex_);
    posted_.push_back(std::move(task));
  }
  void runSync(Task task) override { task(); }
  TimerId scheduleOnce(std::chrono::milliseconds delay, Task task) override {
    std::lock_guard lock(mutex_);
    TimerId id = ++nextId_;
    timers_[id] = {now_ + delay, std::move(task)};
    return id;
  }
  TimerId scheduleRepeating(std::chrono::milliseconds interval, Task task) override {
    return scheduleOnce(interval, std::move(task));
  }
  void cancelTimer(TimerId timer) override {
    std::lock_guard lock(mutex_);
    timers_.erase(timer);
  }
  bool isMainThread() const override { return true; }

  // Runs posted tasks until none is left.
  void drain() {
    for (;;) {
      Task task;
      {
        std::lock_guard lock(mutex_);
        if (posted_.empty()) return;
        task = std::move(posted_.front());
        posted_.erase(posted_.begin());
      }
      task();
    }
  }
  // Moves the clock on by `step` and fires the timers that fall due, running posted work
  // after each.
  void advance(std::chrono::milliseconds step) {
    drain();
    const auto target = now_ + step;
    for (;;) {
      Task task;
      {
        std::lock_guard lock(mutex_);
        auto due = timers_.end();
        for (auto it = timers_.begin(); it != timers_.end(); ++it) {
          if (it->second.at <= target && (due == timers_.end() || it->second.at < due->second.at)) {
            due = it;
          }
        }
        if (due == timers_.end()) break;
        now_ = due->second.at;
        task = std::move(due->second.task);
        timers_.erase(due);
      }
      task();
      drain();
    }
    std::lock_guard lock(mutex_);
    now_ = target;
  }
  std::size_t timerCount() const {
    std::lock_guard lock(mutex_);
    return timers_.size();
  }
  VISDate now() const {
    std::lock_guard lock(mutex_);
    return VISDate() + std::chrono::hours(24 * 365 * 50) + now_;
  }

 private:
  struct Timer {
    std::chrono::milliseconds at;
    Task task;
  };
  mutable std::mutex mutex_;
  std::vector<Task> posted_;
  std::map<TimerId, Timer> timers_;
  TimerId nextId_ = 0;
  std::chrono::milliseconds now_{0};
};

// A system wrapper whose window list the test sets; other calls answer plainly.
class FakeSystem : public vistest::VISNullSystem {
 public:
  void setWindows(std::vector<VISWindowInfo> windows) {
    std::lock_guard lock(mutex_);
    windows_ = std::move(windows);
  }
  static VISWindowInfo window(const std::string& title, long pid) {
    VISWindowInfo info;
    info.name = title;
    info.ownerPID = pid;
    return info;
  }

  bool getInfoForFile(const VISPath&, std::string* application, std::string*) override {
    if (application) *application = defaultApplication;
    return !defaultApplication.empty();
  }
  bool getURLForApplication(const std::string&, std::string* url, VISError* error) override {
    if (!wordInstalled) {
      if (error) *error = VISError::make("GIO", 1, "no application for the identifier");
      return false;
    }
    if (url) *url = "writer.desktop";
    return true;
  }
  // Stands in for MD5: equal bytes give equal text, different bytes different text.
  std::string md5String(const VISData& data) override {
    return std::to_string(std::hash<std::string>()(data)) + "#" + std::to_string(data.size());
  }
  bool openURL(const std::string& url, int, VISError* error) override {
    if (onOpen) onOpen(url);
    std::lock_guard lock(mutex_);
    opened.push_back(url);
    if (!openSucceeds && error) *error = VISError::make(VISError::kAgentDomain, 1011, "cannot");
    return openSucceeds;
  }
  bool openExplicitWithArguments(const std::optional<std::vector<std::string>>& arguments,
                                 VISError* error) override {
    std::lock_guard lock(mutex_);
    if (arguments) explicitOpens.push_back(*arguments);
    if (!explicitOpenSucceeds && error) {
      *error = VISError::make(VISError::kAgentDomain, 1011, "launch failed");
    }
    return explicitOpenSucceeds;
  }
  std::vector<std::string> openedURLs() {
    std::lock_guard lock(mutex_);
    return opened;
  }
  std::vector<VISWindowInfo> windowInfo(int, uint32_t) override {
    std::lock_guard lock(mutex_);
    ++windowReads;
    return windows_;
  }
  bool killProcess(long, VISError*) override { return true; }

  std::string defaultApplication = "test-editor.desktop";
  // Runs on the opening thread before the file counts as opened (set before the job starts).
  std::function<void(const std::string& url)> onOpen;
  bool openSucceeds = true;
  bool wordInstalled = true;
  bool explicitOpenSucceeds = true;
  std::vector<std::string> opened;
  std::vector<std::vector<std::string>> explicitOpens;
  int windowReads = 0;

 private:
  std::mutex mutex_;
  std::vector<VISWindowInfo> windows_;
};
