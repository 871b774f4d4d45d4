#include "foundation/linux/VISInotifyFileWatcher.h"

#include <poll.h>
#include <sys/eventfd.h>
#include <sys/inotify.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <vector>

#include "foundation/VISErrors.h"
#include "foundation/VISLogging.h"
#include "foundation/VISPointerHelpers.h"

namespace {
// A save is the end of a write, or a file moved in under the name (write a copy, then rename).
constexpr uint32_t kSaveEvents = IN_CLOSE_WRITE | IN_MOVED_TO;
// Room for many events at once; the kernel never splits one event across two reads.
constexpr std::size_t kBufferSize = 64 * 1024;
}  // namespace

std::shared_ptr<VISFileWatchers> VISFileWatchers::make(std::shared_ptr<VISLogging> log) {
  return std::make_shared<VISInotifyFileWatcher>(std::move(log));
}

VISInotifyFileWatcher::VISInotifyFileWatcher(std::shared_ptr<VISLogging> log)
    : log_(std::move(log)) {}

VISInotifyFileWatcher::~VISInotifyFileWatcher() {
  stopping_ = true;
  if (wake_ >= 0) {
    uint64_t one = 1;
    (void)!::write(wake_, &one, sizeof(one));
  }
  if (thread_.joinable()) thread_.join();
  if (inotify_ >= 0) ::close(inotify_);
  if (wake_ >= 0) ::close(wake_);
}

bool VISInotifyFileWatcher::start(VISError* error) {
  if (inotify_ >= 0) return true;
  inotify_ = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
  if (inotify_ < 0) {
    return VISErrors::fail(error, errno, std::string("inotify: ") + std::strerror(errno));
  }
  wake_ = eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
  if (wake_ < 0) {
    int code = errno;
    ::close(inotify_);
    inotify_ = -1;
    return VISErrors::fail(error, code, std::string("eventfd: ") + std::strerror(code));
  }
  thread_ = std::thread([this] { run(); });
  return true;
}

bool VISInotifyFileWatcher::watch(const VISPath& file, Callback onSave, WatchId* id,
                                  VISError* error) {
  std::lock_guard lock(mutex_);
  if (!start(error)) return false;
  VISPath folder = file.parent_path().empty() ? VISPath(".") : file.parent_path();
  // One folder gives one descriptor however often it is added.
  int descriptor = inotify_add_watch(inotify_, folder.c_str(), kSaveEvents | IN_ONLYDIR);
  if (descriptor < 0) {
    return VISErrors::fail(error, errno,
                           "Cannot watch " + folder.string() + ": " + std::strerror(errno));
  }
  WatchId watchId = nextId_++;
  watches_[watchId] = {descriptor, file.filename().string(),
                       std::make_shared<Callback>(std::move(onSave))};
  VISPointerHelpers::set(id, watchId);
  return true;
}

void VISInotifyFileWatcher::unwatch(WatchId id) {
  std::lock_guard lock(mutex_);
  auto found = watches_.find(id);
  if (found == watches_.end()) return;
  int descriptor = found->second.descriptor;
  watches_.erase(found);
  // A folder that went away took its watch with it; its number is not ours to remove any more.
  if (descriptor < 0) return;
  for (const auto& [other, watch] : watches_) {
    if (watch.descriptor == descriptor) return;
  }
  inotify_rm_watch(inotify_, descriptor);
}

void VISInotifyFileWatcher::run() {
  std::vector<char> buffer(kBufferSize);
  while (!stopping_) {
    pollfd fds[2] = {{inotify_, POLLIN, 0}, {wake_, POLLIN, 0}};
    int ready = ::poll(fds, 2, kPollMilliseconds);
    if (stopping_) break;
    if (ready <= 0 || !(fds[0].revents & POLLIN)) continue;
    for (;;) {
      ssize_t length = ::read(inotify_, buffer.data(), buffer.size());
      if (length <= 0) break;
      dispatch(buffer.data(), length);
    }
  }
}

void VISInotifyFileWatcher::dispatch(const char* buffer, long length) {
  std::vector<std::shared_ptr<Callback>> due;
  {
    std::lock_guard lock(mutex_);
    for (long offset = 0; offset + static_cast<long>(sizeof(inotify_event)) <= length;) {
      const auto* event = reinterpret_cast<const inotify_event*>(buffer + offset);
      offset += static_cast<long>(sizeof(inotify_event) + event->len);
      if (event->mask & IN_IGNORED) {
        // The folder is gone (a job's folder is removed at its end): its watches are over.
        for (auto& [id, watch] : watches_) {
          if (watch.descriptor == event->wd) watch.descriptor = -1;
        }
        continue;
      }
      if (event->len == 0 || !(event->mask & kSaveEvents)) continue;
      std::string name(event->name, strnlen(event->name, event->len));
      for (const auto& [id, watch] : watches_) {
        if (watch.descriptor == event->wd && watch.name == name) due.push_back(watch.onSave);
      }
    }
  }
  for (const auto& callback : due) {
    if (*callback) (*callback)();
  }
}
