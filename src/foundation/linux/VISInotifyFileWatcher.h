#pragma once

#include <atomic>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

#include "foundation/VISFileWatchers.h"

// inotify on the folders of the watched files, read by one thread that waits in poll() for at
// most kPollMilliseconds at a time, so that the destructor's stop is seen in bounded time even
// if its wake-up were lost. The thread starts with the first watch.
class VISInotifyFileWatcher : public VISFileWatchers {
 public:
  static constexpr int kPollMilliseconds = 1000;

  explicit VISInotifyFileWatcher(std::shared_ptr<VISLogging> log);
  ~VISInotifyFileWatcher() override;
  VISInotifyFileWatcher(const VISInotifyFileWatcher&) = delete;
  VISInotifyFileWatcher& operator=(const VISInotifyFileWatcher&) = delete;

  [[nodiscard]] bool watch(const VISPath& file, Callback onSave, WatchId* id,
                           VISError* error = nullptr) override;
  void unwatch(WatchId id) override;

 private:
  struct Watch {
    int descriptor = -1;  // of the folder
    std::string name;     // the file's name in it
    std::shared_ptr<Callback> onSave;
  };
  [[nodiscard]] bool start(VISError* error);
  void run();
  void dispatch(const char* buffer, long length);

  std::shared_ptr<VISLogging> log_;
  std::mutex mutex_;
  int inotify_ = -1;
  int wake_ = -1;  // an eventfd the destructor writes to
  std::thread thread_;
  std::atomic<bool> stopping_{false};
  WatchId nextId_ = 1;
  std::map<WatchId, Watch> watches_;
};
